// Name lookups bounded in time on c-ares. An address written as such is
// read by getaddrinfo (no resolver is asked); a name is looked for in the
// hosts file first, as the system's resolver does ("files" before "dns"),
// read here once for every family (vxHostsFile), so that a name the file
// knows asks no name server; otherwise one question a family goes out on a
// channel of the lookup's own, which asks the name servers only. Nothing runs but in the owner's waits, and destroying
// the channel cancels and closes everything.
#include "platform/net/vxHostLookup.h"

#include <ares.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/vxFileDescriptor.h"
#include "platform/net/vxHostsFile.h"

namespace vxHostLookup {

namespace {

// getaddrinfo's code for a c-ares status of a failed question.
int ErrorOf(int Status) {
  switch (Status) {
    case ARES_ENODATA:
      return 0;
    case ARES_ENOTFOUND:
    case ARES_ENONAME:
      return EAI_NONAME;
    case ARES_ENOMEM:
      return EAI_MEMORY;
    case ARES_ETIMEOUT:
    case ARES_ESERVFAIL:
    case ARES_EREFUSED:
    case ARES_ECONNREFUSED:
      return EAI_AGAIN;
    default:
      return EAI_FAIL;
  }
}

constexpr const char* ResolvConfPath = "/etc/resolv.conf";

// The most of resolv.conf read for the resolver. What the resolver takes
// from it (a few name servers, a search list, options) fits in far less,
// and what systems write is under 4 KiB; each lookup under way holds the
// text read, within the lookup's time (and without /proc a copy of it
// lies in TMPDIR).
constexpr size_t MaxResolvConfRead = 64 * 1024;

// Reads the regular file Source, of Size bytes when opened, into Text,
// before Deadline: 0, ResolvConfTooLarge past MaxResolvConfRead bytes (it
// may have grown), EAI_AGAIN when the deadline came, EAI_SYSTEM when the
// read failed.
int ReadResolvConf(int Source, off_t Size, TClock::time_point Deadline, std::string& Text) {
  if (Size < 0 || static_cast<uint64_t>(Size) > MaxResolvConfRead) return ResolvConfTooLarge;
  // On the heap: a lookup may run on a thread of a small stack. One byte
  // more than the bound tells a file that grew past it.
  Text.resize(static_cast<size_t>(Size) + 1);
  size_t at = 0;
  while (at < Text.size()) {
    if (TClock::now() >= Deadline) return EAI_AGAIN;
    const ssize_t n = ::pread(Source, Text.data() + at, Text.size() - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return EAI_SYSTEM;
    if (n == 0) break;
    at += static_cast<size_t>(n);
    if (at > MaxResolvConfRead) return ResolvConfTooLarge;
    if (at == Text.size()) Text.resize(std::min(Text.size() * 2, MaxResolvConfRead + 1));
  }
  Text.resize(at);
  return 0;
}

// Whether the process's file size limit lets Size bytes be written (past it
// a write ends the host with SIGXFSZ).
bool FileSizeLimitAllows(size_t Size) {
  rlimit limit{};
  return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || Size <= limit.rlim_cur;
}

// The copies of resolv.conf the resolver reads where a descriptor has no
// path (no /proc): files in one folder of the process's own under TMPDIR,
// one a text, shared by the lookups that read the same text at once. A
// file goes when its last reader has read it, the folder with the last
// file, so that a kill leaves at most that folder and the texts being read
// at that moment behind.
class TResolvConfCopies {
 public:
  static TResolvConfCopies& Process() {
    // Never destroyed: a lookup may run while the process exits.
    static TResolvConfCopies* copies = new TResolvConfCopies;
    return *copies;
  }

  // The path of a file holding Text, for one reader more; empty when it
  // cannot be made (TMPDIR, or the file size limit).
  std::string Take(std::string_view Text) {
    const std::lock_guard<std::mutex> guard(FLock);
    // A child made by fork reads none of its parent's copies.
    if (FOwner != ::getpid()) {
      FOwner = ::getpid();
      FFolder.clear();
      FCopies.clear();
    }
    for (TCopy& copy : FCopies)
      if (copy.Text == Text) {
        ++copy.Readers;
        return copy.Path;
      }
    if (!FileSizeLimitAllows(Text.size())) return {};
    if (FFolder.empty()) {
      const char* base = std::getenv("TMPDIR");
      std::string folder = std::string(base != nullptr && *base == '/' ? base : "/tmp") + "/vxresolv-XXXXXX";
      if (::mkdtemp(folder.data()) == nullptr) return {};
      FFolder = std::move(folder);
    }
    const std::string path = FFolder + "/resolv-" + std::to_string(++FMade) + ".conf";
    if (!Write(path, Text)) {
      ::unlink(path.c_str());
      DropFolderIfEmpty();
      return {};
    }
    FCopies.push_back({std::string(Text), path, 1});
    return path;
  }

  // One reader of Path less: the file goes with its last.
  void Release(const std::string& Path) {
    const std::lock_guard<std::mutex> guard(FLock);
    const auto copy = std::find_if(FCopies.begin(), FCopies.end(), [&](const TCopy& c) { return c.Path == Path; });
    if (FOwner != ::getpid() || copy == FCopies.end() || --copy->Readers > 0) return;
    ::unlink(copy->Path.c_str());
    FCopies.erase(copy);
    DropFolderIfEmpty();
  }

 private:
  struct TCopy {
    std::string Text, Path;
    int Readers = 0;
  };

  static bool Write(const std::string& Path, std::string_view Text) {
    const TFileDescriptor file(::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    return file.Valid() && WriteAll(file.Get(), Text);
  }

  void DropFolderIfEmpty() {
    if (!FCopies.empty() || FFolder.empty()) return;
    ::rmdir(FFolder.c_str());
    FFolder.clear();
  }

  std::mutex FLock;
  pid_t FOwner = 0;
  std::string FFolder;  // made with the first copy, removed with the last
  std::vector<TCopy> FCopies;
  uint64_t FMade = 0;
};

// One reader's hold on a copy of resolv.conf (see TResolvConfCopies).
class TResolvConfCopy {
 public:
  explicit TResolvConfCopy(std::string_view Text) : FPath(TResolvConfCopies::Process().Take(Text)) {}
  ~TResolvConfCopy() {
    if (!FPath.empty()) TResolvConfCopies::Process().Release(FPath);
  }
  TResolvConfCopy(const TResolvConfCopy&) = delete;
  TResolvConfCopy& operator=(const TResolvConfCopy&) = delete;

  bool Valid() const { return !FPath.empty(); }
  const char* Path() const { return FPath.c_str(); }

 private:
  std::string FPath;
};

// A descriptor holding Text whole, from memory, that the resolver opens by
// /proc/self/fd and reads once: a memory file, read to its end whoever else
// holds it (a child forked meanwhile holds a copy, harmlessly). Under a file
// size limit below the text, which a memory file obeys too, a pipe whose
// writing end is closed (a child forked while it was written holds that end
// and the resolver's read waits for it: only there). Invalid with NoRoom set
// when neither can be made (descriptors or memory ran out), and invalid
// alone when a pipe's buffer cannot hold Text (the user's pipe buffers ran
// short: a default pipe holds MaxResolvConfRead).
TFileDescriptor MemoryHolding(std::string_view Text, bool& NoRoom) {
  NoRoom = false;
  if (FileSizeLimitAllows(Text.size())) {
    TFileDescriptor file(::memfd_create("resolv.conf", MFD_CLOEXEC));
    NoRoom = !file.Valid() || !WriteAll(file.Get(), Text);
    return NoRoom ? TFileDescriptor() : std::move(file);
  }
  int ends[2];
  NoRoom = ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0;
  if (NoRoom) return TFileDescriptor();
  TFileDescriptor reading(ends[0]);
  const TFileDescriptor writing(ends[1]);
  return WriteAll(writing.Get(), Text) ? std::move(reading) : TFileDescriptor();
}

// Whether an open of resolv.conf that failed with Error found no file to
// read, as glibc's resolver takes it (its defaults then hold).
bool IsNoResolvConf(int Error) {
  return Error == ENOENT || Error == ENOTDIR || Error == EACCES || Error == EPERM || Error == EISDIR || Error == ELOOP;
}

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

}  // namespace

struct THostLookup::TImpl {
  // One family's question and its answer.
  struct TQuestion {
    TImpl* Owner = nullptr;
    int Family = AF_UNSPEC;
    bool Out = false;   // asked and not yet answered
    int Error = 0;      // getaddrinfo's code of a failed answer
    std::vector<TAddress> Addresses;
    bool Taken = false;  // Addresses went to the owner
    TClock::time_point AnsweredAt;
  };

  uint16_t Port = 0;
  ares_channel Channel = nullptr;
  // AAAA first, then A (either may be left out by the hints).
  std::vector<TQuestion> Questions;
  int SetUpError = 0;  // the lookup failed before any question went out
  // The deadline came while the hosts file or resolv.conf was read: no
  // question went out, and the lookup never ends.
  bool SetUpLate = false;

  ~TImpl() {
    // Cancels what is still out: the callbacks run now, while the
    // questions are still there.
    if (Channel != nullptr) ares_destroy(Channel);
  }

  void Add(TQuestion& Question, const sockaddr* Address, size_t Length) {
    if (Length > sizeof(sockaddr_storage) || Address->sa_family != Question.Family) return;
    TAddress& address = Question.Addresses.emplace_back();
    address.Family = Address->sa_family;
    std::memcpy(&address.Address, Address, Length);
    address.Length = static_cast<socklen_t>(Length);
    if (address.Family == AF_INET6)
      reinterpret_cast<sockaddr_in6&>(address.Address).sin6_port = htons(Port);
    else
      reinterpret_cast<sockaddr_in&>(address.Address).sin_port = htons(Port);
  }

  static void OnAnswer(void* Argument, int Status, int, ares_addrinfo* Answer) {
    TQuestion& asked = *static_cast<TQuestion*>(Argument);
    TImpl& self = *asked.Owner;
    asked.Out = false;
    asked.AnsweredAt = TClock::now();
    if (Status == ARES_SUCCESS && Answer != nullptr) {
      for (const ares_addrinfo_node* node = Answer->nodes; node != nullptr; node = node->ai_next)
        self.Add(asked, node->ai_addr, node->ai_addrlen);
      asked.Error = asked.Addresses.empty() ? 0 : asked.Error;
    } else {
      asked.Error = ErrorOf(Status);
    }
    if (Answer != nullptr) ares_freeaddrinfo(Answer);
  }

  // The addresses the hosts file gives Host, read once for every family
  // asked before Deadline: true when it gives any, or when the time ran out
  // (SetUpLate).
  bool FromHostsFile(const std::string& Host, int Family, TClock::time_point Deadline) {
    const std::optional<std::vector<vxHostsFile::TFileAddress>> inFile =
        vxHostsFile::AddressesOf(vxHostsFile::SystemPath, Host, Family, Deadline);
    SetUpLate = !inFile;
    if (!inFile) return true;
    bool known = false;
    for (const vxHostsFile::TFileAddress& found : *inFile) {
      sockaddr_storage address{};
      size_t length = 0;
      if (found.Family == AF_INET6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        std::memcpy(&v6.sin6_addr, found.Bytes, sizeof v6.sin6_addr);
        length = sizeof v6;
      } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        std::memcpy(&v4.sin_addr, found.Bytes, sizeof v4.sin_addr);
        length = sizeof v4;
      }
      for (TQuestion& question : Questions)
        if (question.Family == found.Family) {
          Add(question, reinterpret_cast<const sockaddr*>(&address), length);
          known = true;
        }
    }
    return known;
  }

  bool Usable(const TQuestion& Question, TClock::time_point Now) const {
    if (Question.Taken || Question.Addresses.empty()) return false;
    if (Question.Family != AF_INET) return true;
    // An A answer waits a little for an AAAA answer still out.
    const bool sixOut = std::any_of(Questions.begin(), Questions.end(),
                                    [](const TQuestion& q) { return q.Family == AF_INET6 && q.Out; });
    return !sixOut || Now >= Question.AnsweredAt + std::chrono::milliseconds(ResolutionDelayMs);
  }
};

THostLookup::THostLookup(const std::string& Host, const std::string& Service, const addrinfo& Hints,
                         TClock::time_point Deadline)
    : FImpl(std::make_unique<TImpl>()) {
  TImpl& impl = *FImpl;
  if (!Service.empty()) {
    const auto [end, error] = std::from_chars(Service.data(), Service.data() + Service.size(), impl.Port);
    if (error != std::errc() || end != Service.data() + Service.size()) {
      impl.SetUpError = EAI_SERVICE;
      return;
    }
  }
  for (const int family : {AF_INET6, AF_INET})
    if (Hints.ai_family == AF_UNSPEC || Hints.ai_family == family) {
      impl.Questions.emplace_back().Owner = &impl;
      impl.Questions.back().Family = family;
    }
  if (impl.Questions.empty()) {
    impl.SetUpError = EAI_FAMILY;
    return;
  }

  // An address written as such needs no resolver.
  addrinfo numeric{};
  numeric.ai_family = Hints.ai_family;
  numeric.ai_socktype = Hints.ai_socktype;
  numeric.ai_protocol = Hints.ai_protocol;
  numeric.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(Host.c_str(), nullptr, &numeric, &found) == 0) {
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next)
      for (auto& question : impl.Questions) impl.Add(question, at->ai_addr, at->ai_addrlen);
    freeaddrinfo(found);
    return;
  }
  if ((Hints.ai_flags & AI_NUMERICHOST) != 0) {
    impl.SetUpError = EAI_NONAME;
    return;
  }

  if (impl.FromHostsFile(Host, Hints.ai_family, Deadline)) return;
  InitLibrary();
  // The resolver asks the name servers only: the hosts file was read here.
  // resolv.conf is opened here, without waiting, and read here first,
  // within the deadline and a bound (a slow or endless file would hold the
  // resolver's set-up); the resolver then reads that very text (the file
  // may be replaced or rewritten in between). One that is no
  // regular file (a FIFO would hold the set-up), or is empty, is read as
  // /dev/null.
  ares_options options{};
  options.lookups = const_cast<char*>("b");
  const TFileDescriptor resolvConf(::open(ResolvConfPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  // As the system's resolver: a file that is missing or may not be read is
  // none, one that cannot be opened now (descriptors or memory ran out)
  // fails the lookup.
  if (!resolvConf.Valid() && !IsNoResolvConf(errno)) {
    impl.SetUpError = ResolvConfUnread;
    return;
  }
  struct stat resolvConfState {};
  std::string text;
  if (resolvConf.Valid() && ::fstat(resolvConf.Get(), &resolvConfState) == 0 && S_ISREG(resolvConfState.st_mode)) {
    const int read = ReadResolvConf(resolvConf.Get(), resolvConfState.st_size, Deadline, text);
    impl.SetUpLate = read == EAI_AGAIN;
    impl.SetUpError = read == EAI_AGAIN ? 0 : read;
    if (read != 0) return;
  }
  // The resolver reads the text read here, never the file again (a second
  // open and read of it would be outside the deadline and the bound, and
  // could find another text): from memory, by its /proc/self/fd path.
  // Without /proc that path names nothing, and the resolver would take its
  // defaults in silence (another name server, no search domain): it reads
  // a copy of the text, as it does when no pipe can hold it.
  std::string source = "/dev/null";
  TFileDescriptor held;
  if (!text.empty() && ::access(("/proc/self/fd/" + std::to_string(resolvConf.Get())).c_str(), R_OK) == 0) {
    bool noRoom = false;
    held = MemoryHolding(text, noRoom);
    if (noRoom) {
      impl.SetUpError = ResolvConfUnread;
      return;
    }
    if (held.Valid()) source = "/proc/self/fd/" + std::to_string(held.Get());
  }
  std::optional<TResolvConfCopy> copy;
  if (!text.empty() && !held.Valid()) {
    copy.emplace(text);
    if (!copy->Valid()) {
      impl.SetUpError = ResolvConfNotCopied;
      return;
    }
    source = copy->Path();
  }
  options.resolvconf_path = source.data();
  // c-ares 1.18 takes its defaults in silence (another name server, no
  // search domain) when it cannot open the file; the errno its open left
  // is the only sign. Out of descriptors or memory its open of the random
  // source fails the same way, and nothing it does after sets these.
  errno = 0;
  const int status = ares_init_options(&impl.Channel, &options, ARES_OPT_LOOKUPS | ARES_OPT_RESOLVCONF);
  const int openError = errno;
  copy.reset();  // read: gone before any question goes out
  held.Reset();
  if (status != ARES_SUCCESS) {
    impl.Channel = nullptr;
    impl.SetUpError = status == ARES_ENOMEM ? EAI_MEMORY : EAI_FAIL;
    return;
  }
  if (openError == EMFILE || openError == ENFILE || openError == ENOMEM) {
    ares_destroy(impl.Channel);
    impl.Channel = nullptr;
    impl.SetUpError = ResolvConfUnread;
    return;
  }
  for (auto& question : impl.Questions) {
    ares_addrinfo_hints hints{};
    hints.ai_family = question.Family;
    hints.ai_socktype = Hints.ai_socktype;
    hints.ai_protocol = Hints.ai_protocol;
    question.Out = true;
    // The answer may come at once (the hosts file, an error).
    ares_getaddrinfo(impl.Channel, Host.c_str(), nullptr, &hints, &TImpl::OnAnswer, &question);
  }
}

THostLookup::~THostLookup() = default;

void THostLookup::AddWaits(std::vector<pollfd>& Waits) const {
  if (FImpl->Channel == nullptr) return;
  ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
  const int bits = ares_getsock(FImpl->Channel, sockets, ARES_GETSOCK_MAXNUM);
  for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
    short events = 0;
    if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
    if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
    if (events != 0) Waits.push_back({sockets[i], events, 0});
  }
}

TClock::time_point THostLookup::NextEvent() const {
  TClock::time_point next = TClock::time_point::max();
  if (FImpl->Channel == nullptr || Ended()) return next;
  timeval wait{};
  if (ares_timeout(FImpl->Channel, nullptr, &wait) != nullptr)
    next = TClock::now() + std::chrono::seconds(wait.tv_sec) + std::chrono::microseconds(wait.tv_usec);
  for (const auto& question : FImpl->Questions)
    if (question.Family == AF_INET && !question.Taken && !question.Addresses.empty())
      next = std::min(next, question.AnsweredAt + std::chrono::milliseconds(ResolutionDelayMs));
  return next;
}

void THostLookup::Process(const std::vector<pollfd>& Waits) {
  if (FImpl->Channel == nullptr) return;
  ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
  const int bits = ares_getsock(FImpl->Channel, sockets, ARES_GETSOCK_MAXNUM);
  for (const pollfd& wait : Waits) {
    if (wait.revents == 0) continue;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      if (sockets[i] != wait.fd || !(ARES_GETSOCK_READABLE(bits, i) || ARES_GETSOCK_WRITABLE(bits, i))) continue;
      ares_process_fd(FImpl->Channel, (wait.revents & (POLLIN | POLLERR | POLLHUP)) != 0 ? wait.fd : ARES_SOCKET_BAD,
                      (wait.revents & POLLOUT) != 0 ? wait.fd : ARES_SOCKET_BAD);
      break;
    }
  }
  // Retries and time-outs of the resolver's own.
  ares_process_fd(FImpl->Channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
}

std::vector<TAddress> THostLookup::TakeUsable(bool EvenDelayed) {
  std::vector<TAddress> usable;
  const TClock::time_point now = TClock::now();
  for (auto& question : FImpl->Questions) {
    // A question still out is not taken: its answer is given when it comes.
    if (question.Addresses.empty() || !(EvenDelayed ? !question.Taken : FImpl->Usable(question, now))) continue;
    usable.insert(usable.end(), question.Addresses.begin(), question.Addresses.end());
    question.Taken = true;
  }
  return usable;
}

bool THostLookup::Ended() const {
  return !FImpl->SetUpLate && std::none_of(FImpl->Questions.begin(), FImpl->Questions.end(), [](const auto& q) { return q.Out; });
}

TResult THostLookup::Result() const {
  if (std::any_of(FImpl->Questions.begin(), FImpl->Questions.end(),
                  [](const auto& q) { return !q.Addresses.empty(); }))
    return TResult::Found;
  return Ended() ? TResult::NotFound : TResult::TimedOut;
}

int THostLookup::Error() const {
  if (FImpl->SetUpError != 0) return FImpl->SetUpError;
  // A failure of the resolver before "no such name", that before "no address".
  int error = 0;
  for (const auto& question : FImpl->Questions)
    if (question.Error != 0 && (error == 0 || error == EAI_NONAME)) error = question.Error;
  return error;
}

void THostLookup::WaitForUsable(TClock::time_point Deadline) {
  std::vector<pollfd> waits;
  for (;;) {
    const TClock::time_point now = TClock::now();
    if (Ended() || now >= Deadline ||
        std::any_of(FImpl->Questions.begin(), FImpl->Questions.end(),
                    [&](const auto& q) { return FImpl->Usable(q, now); }))
      return;
    waits.clear();
    AddWaits(waits);
    const auto until = std::min(Deadline, NextEvent());
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    poll(waits.data(), waits.size(), static_cast<int>(std::clamp<long long>(left, 0, 1 << 30)));
    Process(waits);
  }
}

std::string ErrorText(int Error) {
  switch (Error) {
    case 0:
      return "no address";
    case ResolvConfTooLarge:
      return "resolv.conf is larger than " + std::to_string(MaxResolvConfRead) + " bytes, the most read for the resolver";
    case ResolvConfNotCopied:
      return "resolv.conf cannot be copied into the temporary folder for the resolver (/proc is not mounted or no pipe "
             "holds it; TMPDIR, or the process's file size limit)";
    case ResolvConfUnread:
      return "resolv.conf could not be opened for the resolver: the process's descriptors or memory ran out";
    default:
      return gai_strerror(Error);
  }
}

TResult Lookup(const std::string& Host, const std::string& Service, const addrinfo& Hints,
               TClock::time_point Deadline, std::vector<TAddress>& Addresses, int* Error) {
  THostLookup lookup(Host, Service, Hints, Deadline);
  lookup.WaitForUsable(Deadline);
  Addresses = lookup.TakeUsable();
  if (!Addresses.empty() && !lookup.Ended()) {
    // The other family's answer, when it comes soon.
    lookup.WaitForUsable(std::min(Deadline, TClock::now() + std::chrono::milliseconds(ResolutionDelayMs)));
    std::vector<TAddress> more = lookup.TakeUsable();
    // IPv6 first, as the system's resolver sorts.
    Addresses.insert(!more.empty() && more.front().Family == AF_INET6 ? Addresses.begin() : Addresses.end(),
                     more.begin(), more.end());
  }
  // An A answer still in its resolution delay at the deadline is used.
  if (Addresses.empty()) Addresses = lookup.TakeUsable(true);
  if (Error != nullptr) *Error = Addresses.empty() && lookup.Result() == TResult::NotFound ? lookup.Error() : 0;
  return Addresses.empty() ? lookup.Result() : TResult::Found;
}

}  // namespace vxHostLookup
