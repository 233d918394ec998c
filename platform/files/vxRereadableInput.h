// An input that one call reads more than once (a transaction that runs
// again reads its document again), whatever stands at its name: a regular
// file is read through the descriptor opened at the call, so a rename over
// the name meanwhile changes nothing; anything else (a pipe, a FIFO,
// standard input, a socket, a device) can be read once only, so it is
// copied once, as it is read, into an unnamed file of the call's own,
// which is read instead. Memory holds one block of the copy at a time.
// An unnamed file of the call's own can also be filled by the caller
// (Unnamed, Append) and read in parts (Part): a process killed meanwhile
// leaves nothing of it behind.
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
  // An empty unnamed file made in Folder (as a copy is), to be filled by
  // Append and then read; Valid() tells whether it was made, errno why not.
  static TRereadableInput Unnamed(const ustring& Folder);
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
  // Adds Count bytes at the end of a file made by Unnamed; false (errno) on
  // a failed write (ENOSPC for one that wrote nothing).
  bool Append(const void* Data, size_t Count);
  // Size bytes of this input from Offset, read as an input of its own
  // (through a duplicate of the descriptor); invalid (errno) when no
  // descriptor is left.
  TRereadableInput Part(uint64_t Offset, uint64_t Size) const;

 private:
  TFileDescriptor FFd;
  bool FCopied = false;
  uint64_t FStart = 0;          // where a part begins in the file
  uint64_t FSize = UINT64_MAX;  // how much of the file a part holds
};

}  // namespace vxFileSystem
