// The operating-system services veskar needs, in its own terms. src/platform/posix/ and
// src/platform/windows/ implement them, a file per concept with the same names on both hosts
// (docs/HACKING.md is the map); each provides NativeHost(). Tests put a scripted host behind the
// same interface (tests/support/scripted_host.h).
//
// Every operation that can fail returns a Result (a value, a DosError, or nothing there where
// the operation says so) or, when it has no value to give, its DosError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file_stamp.h"
#include "platform/result.h"

namespace veskar {

// A file's modification time at the host's full precision, as seconds and nanoseconds since
// 1970-01-01 00:00:00 UTC (seconds may be negative).
struct HostTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  bool operator==(const HostTime&) const = default;
  auto operator<=>(const HostTime&) const = default;
};

// Which file an entry names: two entries are the same file when their identities are equal.
// POSIX: device and inode number; Windows: volume serial number and 128-bit file ID.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t fileHigh = 0;
  std::uint64_t fileLow = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The host's own handle on one file, opened by the listing that found it (POSIX: an O_PATH
// descriptor; Windows: the handle of an attributes-only open). While it is open the file cannot
// be freed and its identity handed to another, so the file it names is the one the listing
// dated, whatever its name leads to later. Closed when the last copy of the Entry goes.
class EntryHandle {
 public:
  using Native = std::intptr_t;
  using Closer = void (*)(Native);
  EntryHandle(Native native, Closer close) : native_(native), close_(close) {}
  ~EntryHandle() { Close(); }
  EntryHandle(const EntryHandle&) = delete;
  EntryHandle& operator=(const EntryHandle&) = delete;
  Native native() const { return native_; }
  bool open() const { return close_ != nullptr; }
  // Closes the handle before the last copy of the Entry goes, where the host's open no longer
  // needs it (on Linux before 5.3, a descriptor more of the file keeps the write lease away). An
  // open of the entry afterwards finds the file as for an entry without a handle.
  void Close() const {
    if (close_ != nullptr) std::exchange(close_, nullptr)(native_);
  }

 private:
  Native native_;
  mutable Closer close_;
};

// An entry of a directory as a listing found it, carried from the listing to the open: its
// name exactly as listed, which file (or directory) it was, and the host's handle on it where
// the listing was asked to keep one (FileVisitor::KeepsHandle); null otherwise.
struct Entry {
  std::string name;
  FileIdentity identity;
  std::shared_ptr<const EntryHandle> handle;
};

// One ordinary file of a directory, as a listing yields it. `name` is valid during the visit.
struct FoundFile {
  std::string_view name;
  HostTime modified;
  FileIdentity identity;
  // Reached through a symbolic link that the link rule lets the listing follow (see
  // Host::OpenDirectory); time and identity are those of the file it leads to.
  bool viaLink = false;
  // Owned by the user the run is made as, or by the owner of the directory listed.
  bool ownerTrusted = false;
  // The listing's handle on the file, for a name the visitor asked to have kept; else null.
  std::shared_ptr<const EntryHandle> handle;

  Entry ToEntry() const { return Entry{std::string(name), identity, handle}; }
};

// A subdirectory, as a listing yields it: an entry that is a directory itself, not a link to
// one, whose name does not begin with '.' (nor a hidden or system one, where the host has those).
// `identity` is the directory's own, as opening it would show it: a mount's root where something
// is mounted there. `name` is valid during the visit.
struct FoundDirectory {
  std::string_view name;
  FileIdentity identity;
};

class FileVisitor {
 public:
  // Whether the listing is to keep a handle on the entry `name` (FoundFile::handle): asked for
  // every entry before it is looked at, so only a few entries are kept.
  virtual bool KeepsHandle(std::string_view name) const = 0;
  virtual void Visit(const FoundFile& file) = 0;
  // Whether the listing is to yield subdirectories too: each costs a look of its own.
  virtual bool WantsDirectories() const = 0;
  virtual void VisitDirectory(const FoundDirectory& directory) = 0;

 protected:
  ~FileVisitor() = default;
};

class OpenFile {
 public:
  // Closes the file silently if Close was not called.
  virtual ~OpenFile() = default;
  // Reads up to `size` bytes; a count of 0 is the end of the file.
  virtual Result<std::size_t> Read(char* buffer, std::size_t size) = 0;
  // Stores up to `size` bytes in one request; may store fewer. A file opened for appending
  // takes them at its end as it is at that moment, whatever else has appended meanwhile.
  virtual Result<std::size_t> Write(const char* data, std::size_t size) = 0;
  virtual Result<std::uint64_t> Size() = 0;
  virtual DosError Seek(std::uint64_t offset) = 0;
  virtual DosError Truncate(std::uint64_t size) = 0;
  // Sets the modification time and leaves the access time as it is.
  virtual DosError SetModified(const HostTime& time) = 0;
  // Whether SetModified could set a time the file does not have yet, asked without changing the
  // file (not even its change time): kAccessDenied where this run may not set the file's time
  // (POSIX: neither the file's owner nor with CAP_FOWNER, or an append-only or immutable file;
  // Windows: the right to write the file's attributes not granted), kNoError where it may or where
  // the host cannot tell.
  virtual DosError CanSetModified() = 0;
  // Where the file system reports write errors only once data is flushed (network and FUSE
  // file systems), flushes, so that such an error shows now, while the file is still open.
  // Elsewhere it does nothing: a local file system has reported them at the write.
  virtual DosError Flush() = 0;
  // Closes the file; nothing else may be called afterwards.
  virtual DosError Close() = 0;
  // The full path of the file, every link in it resolved; empty when the host cannot tell.
  virtual std::string ResolvedPath() = 0;
};

// What the description file is opened for (Directory::OpenDescription).
enum class DescriptionAccess { kAppend, kAppendAndRead, kRead };

// A directory the run holds open from the survey to the append.
class Directory {
 public:
  virtual ~Directory() = default;

  // Visits every ordinary file of the directory in its own order: regular files that are
  // neither hidden nor system files, and the links to regular files that the link rule lets it
  // follow (see Host::OpenDirectory; FoundFile::viaLink). Any other link is no ordinary file: it
  // is neither visited nor looked through. In the same pass, its subdirectories when the visitor
  // wants them. Returns the error that stopped the listing, or kNoError once every entry has been
  // seen.
  virtual DosError List(FileVisitor& visitor) = 0;

  // The directory's own identity, in the form its listing gives those of its subdirectories.
  virtual FileIdentity Identity() const = 0;

  // Opens the subdirectory `entry` that a listing of this directory gave, relative to this
  // directory and without following a link: the entry must still be that directory. Absent when
  // it is gone or is something else now (a link, a file, another directory).
  virtual Result<std::unique_ptr<Directory>> OpenSubdirectory(const Entry& entry) = 0;

  // Opens the file a listing of this directory yielded as `entry`, for `access`, and nothing
  // else: the entry must still be that regular file, reached without a link and with no other
  // name (a hard link would carry the text into every other name of it); the same name in another
  // letter case is found too. Through the entry's handle, the file is the one the listing dated,
  // not merely one with its identity. Nothing else is opened on the way, not even for an instant;
  // where the host cannot open the file through the handle (Linux without /proc), it opens it by
  // name only where no other user can change what the name leads to, and otherwise not at all
  // (kAccessDenied). No entry of that name in any case: kFileNotFound. Anything else there (a
  // link, a FIFO, a directory, a device, another file, a file with more than one name) or a
  // read-only file: kAccessDenied.
  //
  // Opened for an append, the file is this run's alone for writing: another program that has it
  // open for writing (an upload still being written with its own position) makes it
  // kSharingViolation, the file closed again with nothing written, and until the close no other
  // program may open it for writing (on Linux a write lease, which keeps out every new opener; it
  // can be had only while nobody else has the file open, so where a reader has, the run does
  // without it). Where the file system cannot keep
  // others out, the file opens as before. Opened for reading alone (a run that writes nothing),
  // no other program is kept out, and the open is refused as an open for appending would be for
  // want of a right, with the same error, though nothing is opened for writing (POSIX: the right
  // to write the file; Windows: to write its attributes), so that such a run fails where the real
  // one would.
  virtual Result<std::unique_ptr<OpenFile>> OpenDescription(const Entry& entry,
                                                            DescriptionAccess access) = 0;
};

// A lock between this user's runs on one directory (Host::LockDirectory), released when it goes.
class DirectoryLock {
 public:
  virtual ~DirectoryLock() = default;
};

enum class LockKind { kShared, kExclusive };

// How long a run waits for another run's lock: one held longer is a run that stopped, and the
// run goes on without it.
inline constexpr int kLockPatienceMs = 5000;

enum class ConsoleColour { kCurrent, kLightRed };

// What the users of a host expect of the texts a run prints and reads.
struct Conventions {
  // The spellings that ask for the usage text when given as the only argument ("--help" and
  // "-h" everywhere; a host may add its own).
  std::vector<std::string_view> helpOptions;
  // The line end of the texts printed for the user to read ("\n", or "\r\n").
  std::string_view lineEnd;
  // Where the whole reference is, as the usage names it.
  std::string_view referenceName;
  // The separator the host writes in paths, and the ones it reads ('/' and, on Windows, '\').
  char pathSeparator = '/';
  std::string_view pathSeparators;
  // Whether names match without regard to the letter case of A to Z, as the file system's do
  // (Windows), or only exactly (POSIX).
  bool namesIgnoreCase = false;

  bool IsPathSeparator(char c) const { return pathSeparators.find(c) != std::string_view::npos; }
};

class Host {
 public:
  virtual ~Host() = default;

  virtual const Conventions& conventions() const = 0;

  // The full path of the running program file, or empty when the host cannot tell.
  virtual std::string ProgramPath() = 0;

  // Resolves `dir` (a path ending in a separator) once and holds that directory until the
  // returned object goes: the survey and the append work on it whatever happens to the path
  // meanwhile. A symbolic link on the way is followed only as the link rule allows; a link it
  // does not, or anything else that is not a directory, makes the directory absent.
  //
  // The link rule, for the way to the directory and for the listing in it alike: a symbolic link
  // is followed only where no other user could have put it there. The link and the directory
  // that holds it both belong to root or to the user the run runs as, and no one else (neither
  // the directory's group nor others) may write to that directory, unless it is sticky, which
  // keeps them from replacing an entry that is not theirs. On Windows, root stands for the
  // system's own accounts, and who may write for the directory's access list.
  virtual Result<std::unique_ptr<Directory>> OpenDirectory(const std::string& dir) = 0;

  // How many directories a walk may hold open besides the top and the one it is in: the rest
  // are closed and found again when the walk comes back to them.
  virtual std::size_t DirectoryLimit() = 0;

  // Opens an existing file for reading; links are followed, and only a regular file opens.
  // The last name of `path` is found without regard to letter case, as the first such entry in
  // the directory's order. In a directory that may be searched but not listed, only the exact
  // name is found.
  virtual Result<std::unique_ptr<OpenFile>> OpenExisting(const std::string& path) = 0;

  // Runs on the same directory take turns where one changes it, since a survey between another
  // run's write and its time put back would date the description by that moment: a run that
  // changes the directory holds the exclusive lock from its listing until the time is back, and
  // a run that writes nothing holds a shared one while it lists, so that such runs never wait for
  // each other and wait only for a change in progress. The locks live where only the
  // user the run is made as can reach them (never on the directory or its files, which
  // strangers may open and lock), so only that user's runs on the same directory wait for each
  // other. Waits at most `patienceMs`, then goes on without the lock (null), as it does where
  // the host has no such place.
  virtual std::unique_ptr<DirectoryLock> LockDirectory(const Directory& dir, LockKind kind,
                                                       int patienceMs = kLockPatienceMs) = 0;
  // Whether this run's locks can be had at all: false where the host has no such place (or no
  // such locks), and then every LockDirectory goes on at once without one. The host looks for the
  // place at the first lock or the first time it is asked, and keeps the answer for the run, so
  // that the run can say once that it waits for no other.
  virtual bool LocksBetweenRuns() = 0;

  // The stamp of a time in the host's local time zone: seconds are floored to the two-second
  // step, and times before 1980 or after 2107 clamp to the first or last stamp there is.
  virtual FileStamp LocalStamp(const HostTime& time) = 0;

  // Writes one line (the host adds the line end) straight to the console, not to standard
  // output; light red changes only the foreground and is set back after the line. Where the
  // console keeps a colour per cell, every line of the run takes its colours from the cell
  // that was under the cursor at the first one.
  virtual void ConsoleLine(std::string_view text, ConsoleColour colour) = 0;
  // Writes all of `text` to standard output; returns the error that stopped the write.
  virtual DosError StandardOutput(std::string_view text) = 0;
  // Whether standard output is a terminal (a console), which a person reads, not a program.
  virtual bool OutputIsTerminal() = 0;
  // Writes all of `text` to standard error, for messages about veskar's own output.
  virtual void StandardError(std::string_view text) = 0;
  // The width of the terminal standard error is on, or 0 when it is on none.
  virtual int ErrorTerminalColumns() = 0;
  virtual void Wait(int milliseconds) = 0;
  // A clock that only goes forward, in milliseconds from some start.
  virtual std::int64_t Milliseconds() = 0;

  // While held, every signal that can be held is kept back. On release a pending break
  // (Ctrl-C and its kin) ends the run with 255, and any other signal acts as it would have.
  virtual void HoldSignals() = 0;
  virtual void ReleaseSignals() = 0;
};

// The host this build runs on. The first call sets up break and critical-error handling (and
// raises the soft limit of open descriptors to the hard one where the host has such limits),
// and takes `invokedAs` (argv[0]): a host that cannot ask the system for the program's own path
// finds it from that name.
Host& NativeHost(const char* invokedAs = nullptr);

// The command-line arguments after the program name, as 8-bit (UTF-8) texts.
std::vector<std::string> CommandArguments(int argc, char** argv);

}  // namespace veskar
