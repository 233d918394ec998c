// Open files with the runtime's open modes, and the one way to replace a
// file's content.
//
// Sharing: the share bits of an open mode become flock locks, taken without
// waiting, so that a conflicting open fails at once as it does on the
// original platform:
//   fmShareExclusive, fmShareDenyRead   exclusive lock
//   fmShareDenyWrite                    shared lock when only reading,
//                                       exclusive lock when writing
//   fmShareDenyNone, fmShareCompat      no lock
// flock locks are advisory: they keep out only processes that take them too.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/vxFileDescriptor.h"
#include "platform/files/vxFileSystem.h"

// The runtime's open modes. Access, in the low bits:
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
// Sharing, in bits 4 to 7:
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

namespace vxFileSystem {

// An open file, closed (and so unlocked) by the destructor; the descriptor
// is owned by a TFileDescriptor.
class TFileHandle {
 public:
  TFileHandle() = default;
  explicit TFileHandle(int Fd) : FFd(Fd) {}
  TFileHandle(TFileHandle&& Other) noexcept = default;
  TFileHandle& operator=(TFileHandle&& Other) noexcept = default;
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle() = default;

  // Opens an existing file (not a folder: EISDIR) with Mode's access and
  // its share lock; an invalid handle on failure, errno telling why
  // (EWOULDBLOCK when the share lock is held elsewhere; EACCES when a
  // read-only file is opened for writing, also for root).
  static TFileHandle Open(const ustring& Path, uint16_t Mode);
  // Creates a new empty file for reading and writing; fails when Path
  // exists (EEXIST).
  static TFileHandle CreateNew(const ustring& Path);
  // Creates Path, or empties it when it exists, for reading and writing,
  // under the share lock of Mode's share bits (exclusive when there are
  // none: a file being created is shared with nobody). The file is emptied
  // only once the lock is held, so a file locked elsewhere stays as it is
  // (EWOULDBLOCK).
  static TFileHandle Create(const ustring& Path, uint16_t Mode);
  // Opens Path for appending as saves write what they may not replace:
  // the open never waits (a FIFO without a reader: ENXIO), and a FIFO or a
  // device is written by WriteAll with a bounded wait. With Create a missing
  // file is made (0666 less the umask). A folder: EISDIR.
  static TFileHandle OpenAppend(const ustring& Path, bool Create);

  bool Valid() const { return FFd.Valid(); }
  int Fd() const { return FFd.Get(); }
  // The file's size; -1 on failure.
  int64_t Size() const;
  // The new position; -1 on failure.
  int64_t Seek(int64_t Offset, int Whence) const;
  // Reads up to Count bytes, fewer only at the end of the file; -1 on a
  // read error.
  ssize_t Read(void* Buffer, size_t Count) const;
  // Writes all Count bytes; False on a short or failed write. A FIFO or a
  // device opened by OpenAppend that takes nothing for
  // TAtomicFileWriter::InPlaceStallSeconds fails it (ETIMEDOUT), and so does
  // its reader going (EPIPE, never SIGPIPE).
  bool WriteAll(const void* Data, size_t Count) const;
  // When the waits of writes to a FIFO or a device end: unset until the
  // first wait sets it to the stall limit from then.
  using TStallDeadline = std::optional<std::chrono::steady_clock::time_point>;
  // As WriteAll, but every wait of the writes given the same Deadline ends
  // by it: a reader that takes a little now and then is bounded too.
  // Written gets the bytes written, also when it fails.
  bool WriteAllSharing(const void* Data, size_t Count, TStallDeadline& Deadline, size_t& Written) const;
  // Cuts or extends the file to Size bytes; False (errno) on failure.
  bool Truncate(int64_t Size) const;
  // Flushes the file's content to disk; False (errno) on failure.
  bool Flush() const;

  // Gives up ownership: the descriptor (with its lock) stays open.
  int Release() { return FFd.Release(); }
  void Close() { FFd.Reset(); }

 private:
  friend class TAtomicFileWriter;
  // Opens the native path Native with Flags (O_WRONLY and more) without
  // waiting; a file that is not regular stays non-blocking and is written
  // in place.
  static TFileHandle OpenWriting(const std::string& Native, int Flags);
  // Writes Count bytes, Written telling how many went; the waits share
  // Shared when given.
  bool WriteWaiting(const void* Data, size_t Count, TStallDeadline* Shared, size_t& Written) const;

  TFileDescriptor FFd;
  bool FInPlace = false;  // a FIFO or a device: WriteAll waits for it within bounds
};

// The one way a file's whole content is saved; what stands at the path
// decides how the content gets there:
//   a regular file or a new name  the content is written under a hidden
//                                 temporary name beside it and put in place in
//                                 one step (rename), so that readers and
//                                 crashes see the old content or the new one,
//                                 never a mix; a replaced file keeps its mode
//                                 (set-user-ID and set-group-ID bits too) and,
//                                 where the writer may give them, its owner,
//                                 its ACL and its extended attributes
//   a symbolic link               followed, through a chain of links too, to
//                                 the name it ends at, which is saved as above
//                                 (a missing one is made): the link stays
//   a FIFO, a device, a socket    written in place, never replaced: the
//                                 content is kept aside until Commit and then
//                                 written into it (a FIFO without a reader and
//                                 a socket fail: ENXIO; a reader that takes
//                                 nothing for InPlaceStallSeconds fails it:
//                                 ETIMEDOUT; one that goes: EPIPE)
//   a folder                      refused (EISDIR)
// Content not committed goes with the writer, and no temporary file is left
// behind.
class TAtomicFileWriter {
 public:
  // Prepares the temporary file for Target. Valid() tells whether that
  // worked (errno tells why not).
  explicit TAtomicFileWriter(const ustring& Target);
  // For a caller that keeps other writers of Target out with a lock of its
  // own: the temporary file is named after the target (links followed) with
  // TemporarySuffix, so that one left behind by a writer that died is found
  // and removed first; it is created with the permission bits CreateMode
  // (less the umask).
  TAtomicFileWriter(const ustring& Target, std::string_view TemporarySuffix, mode_t CreateMode);
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;
  ~TAtomicFileWriter();

  // How long a save written in place waits for a reader that takes nothing.
  static constexpr int InPlaceStallSeconds = 30;

  bool Valid() const { return FFile.Valid(); }
  // The descriptor of the file the content is written to until Commit, for
  // writers of their own (a stream); it stays owned by this writer.
  int Fd() const { return FFile.Fd(); }
  bool Write(const void* Data, size_t Count);
  bool Write(std::string_view Data) { return Write(Data.data(), Data.size()); }
  // The permission bits of the new file; without this call a replaced
  // target keeps its own and a new one gets the default (0666 less umask).
  // A target written in place keeps its own.
  bool SetMode(mode_t Mode);
  // The last-write time of the new file (set after the last Write).
  bool SetLastWriteTime(TFileTime LastWrite);
  // Flushes what was written to disk, so that a failure of the content
  // (no room, a size limit, an I/O error) shows before Commit; false (errno)
  // when it cannot be, and Commit then fails as well.
  bool Flush();

  // Puts the content in place (above), flushed to disk. With
  // ReplaceExisting an existing target is replaced (a read-only one is not:
  // EACCES); without it anything standing at Target (a link included)
  // makes Commit fail (EEXIST). On failure a replaced target is as it was
  // and the temporary file is gone.
  bool Commit(bool ReplaceExisting = true);
  // Commit that also gives the status of the file written, taken through
  // its descriptor (so its identity is that of the file this writer wrote).
  bool Commit(bool ReplaceExisting, struct stat& Committed);

 private:
  // What stands at the target: where the content is kept until Commit.
  enum class TPlace { Beside, InPlace };
  bool Resolve(const ustring& Target);
  bool CommitInPlace(struct stat& Committed);
  // Drops the content (the temporary file goes) and fails with Error.
  bool Fail(int Error);
  void Discard();

  std::string FPath;       // native path as given
  std::string FTarget;     // native path of the target, links followed
  std::string FTemporary;  // native path of the temporary file; empty for one without a name
  TPlace FPlace = TPlace::Beside;
  TFileHandle FFile;
  bool FFailed = false;    // a write failed: Commit must not go on
  int FError = 0;          // why the writer is not valid or a write failed
  bool FModeSet = false;   // SetMode was called
  mode_t FMode = 0;        // with this mode, given again once the owner is set
};

// Replaces (or creates) the file Path with Content as TAtomicFileWriter does.
bool ReplaceFileContent(const ustring& Path, std::string_view Content);

}  // namespace vxFileSystem
