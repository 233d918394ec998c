// An input that one call reads more than once (a transaction that runs
// again reads its document again), whatever stands at its name: a regular
// file is read through the descriptor opened at the call, so a rename over
// the name meanwhile changes nothing; anything else (a pipe, a FIFO,
// standard input, a socket, a device) can be read once only, so it is
// copied once, as it is read, into an unnamed file of the call's own,
// which is read instead. Memory holds one block of the copy at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/vxBase.h"
#include "platform/base/vxFileDescriptor.h"

namespace vxFileSystem {

class TRereadableInput {
 public:
  TRereadableInput() = default;
  // Opens Path for reading (a FIFO waits here for its writer; a socket
  // named /dev/stdin, /dev/fd/N or /proc/self/fd/N, which Linux does not
  // open by name, is read through descriptor N) and, when it
  // is no regular file, reads it to its end into an unnamed file made in
  // Folder (O_TMPFILE, else a name in a private folder there that goes at
  // once). Valid() tells whether that worked, errno why not; a copy cut
  // short (a read error, no room) leaves nothing behind.
  TRereadableInput(const ustring& Path, const ustring& Folder);
  TRereadableInput(TRereadableInput&&) noexcept = default;
  TRereadableInput& operator=(TRereadableInput&&) noexcept = default;

  bool Valid() const { return FFd.Valid(); }
  // The descriptor to read with pread (its position is never used).
  int Fd() const { return FFd.Get(); }
  // Whether the input was copied (it is no regular file).
  bool Copied() const { return FCopied; }
  // Reads Count bytes at Offset into Buffer, fewer only at the end; -1 on
  // a read error.
  int64_t ReadAt(void* Buffer, size_t Count, uint64_t Offset) const;
  // The whole content; false (errno) on a read error.
  bool ReadAll(std::string& Out) const;

 private:
  TFileDescriptor FFd;
  bool FCopied = false;
};

}  // namespace vxFileSystem
