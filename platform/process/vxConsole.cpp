// Console output with ANSI sequences and key presses through termios and poll.
#include "platform/process/vxConsole.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/vxFileDescriptor.h"

namespace vxConsole {

namespace {

// Non-canonical, no echo, for the lifetime of the object.
class TRawMode {
 public:
  explicit TRawMode(int Fd) : FFd(Fd) {
    if (tcgetattr(Fd, &FOld) != 0) return;
    termios raw = FOld;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With VMIN and VTIME at zero a read returns at once, with no byte when none is waiting, so
    // the read in KeyPressed never blocks.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    FSet = tcsetattr(Fd, TCSANOW, &raw) == 0;
  }
  // FSet is true only when tcsetattr succeeded, so a descriptor whose settings could not be read
  // or changed is left as it was.
  ~TRawMode() {
    if (FSet) tcsetattr(FFd, TCSANOW, &FOld);
  }
  TRawMode(const TRawMode&) = delete;
  TRawMode& operator=(const TRawMode&) = delete;

 private:
  int FFd;
  termios FOld{};
  bool FSet = false;
};

bool Readable(int Fd, int TimeoutMs) {
  pollfd p{Fd, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, TimeoutMs);
  } while (n < 0 && errno == EINTR);
  // A time-out of zero only checks what is waiting; an interrupted poll is asked again.
  return n > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace

bool IsTerminal(int Fd) { return Fd >= 0 && isatty(Fd) == 1; }

std::string ColourSequence(uint16_t Attribute) {
  switch (Attribute) {
    case 3: return "\x1b[36m";
    case 4: return "\x1b[31m";
    case 7: return "\x1b[37m";
    case 8: return "\x1b[90m";
    case 10: return "\x1b[92m";
    case 12: return "\x1b[91m";
    case 14: return "\x1b[93m";
    case 15: return "\x1b[97m";
    // An attribute without a case gives an empty sequence, so its text is written in the colour
    // already in effect.
    default: return {};
  }
}

bool WriteText(int Fd, std::string_view Text, uint16_t Attribute) {
  if (Fd < 0) return false;
  if (IsTerminal(Fd)) {
    std::string coloured = ColourSequence(Attribute);
    coloured.append(Text);
    return WriteAll(Fd, coloured);
  }
  return WriteAll(Fd, Text);
}

bool WriteText(int Fd, std::string_view Text) { return Fd >= 0 && WriteAll(Fd, Text); }

bool ClearScreen(int Fd) { return IsTerminal(Fd) && WriteAll(Fd, "\x1b[2J\x1b[3J\x1b[H"); }

bool SetTitle(int Fd, std::string_view Title) {
  if (!IsTerminal(Fd)) return false;
  // Control characters would end the sequence early.
  std::string sequence = "\x1b]0;";
  // The test is on unsigned char, so UTF-8 bytes above 127 are kept and only C0 controls and DEL
  // become spaces.
  for (char c : Title) sequence.push_back(static_cast<unsigned char>(c) < 32 || c == 127 ? ' ' : c);
  sequence += "\x07";
  return WriteAll(Fd, sequence);
}

bool KeyPressed(int Fd) {
  if (!IsTerminal(Fd)) return false;
  // Raw mode makes a key readable without Enter; the key is read and dropped, and the old settings
  // return when raw ends.
  TRawMode raw(Fd);
  if (!Readable(Fd, 0)) return false;
  char key;
  return read(Fd, &key, 1) == 1;
}

bool WaitForInput(int Fd, int TimeoutMs) {
  if (!IsTerminal(Fd)) return false;
  TRawMode raw(Fd);
  // The byte is left unread, for the caller's next read.
  return Readable(Fd, TimeoutMs);
}

}  // namespace vxConsole
