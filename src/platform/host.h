// The operating-system services veskar needs, stated in its own terms. One folder per host
// implements them, one concern a file (src/platform/posix/, src/platform/windows/), and its
// native_host.cpp provides NativeHost(); tests may put a scripted host behind the same interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file_stamp.h"

namespace veskar {

// A file's modification time at the host's full precision, as seconds and nanoseconds since
// 1970-01-01 00:00:00 UTC (seconds may be negative).
struct HostTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  bool operator==(const HostTime&) const = default;
};

// Which file an entry names: two entries are the same file when their identities are equal.
// POSIX: device and inode number; Windows: volume serial number and 128-bit file ID.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t fileHigh = 0;
  std::uint64_t fileLow = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The search's own hold on an entry it found, from the look on: the host's handle of that file
// (POSIX: an O_PATH descriptor; Windows: the handle of the look), not of its name. While it is
// held the file cannot be freed and its identity handed to another, so the file it names is the
// one the search dated, whatever the entry leads to later.
class HeldEntry {
 public:
  virtual ~HeldEntry() = default;
};

// One ordinary file of a directory, as the search yields it. `name` is valid during the visit.
struct FoundFile {
  std::string_view name;
  FileStamp stamp = 0;
  HostTime modified;
  FileIdentity identity;
  // Reached through a symbolic link that the link rule lets the search follow (see
  // Host::OpenDirectory); stamp and identity are those of the file it leads to.
  bool viaLink = false;
  // Owned by the user the run is made as, or by the owner of the directory searched.
  bool ownerTrusted = false;
  // For an entry the visitor asked to have held (FileVisitor::HoldsEntry): the search's hold on
  // it, through which stamp and identity were read; the visitor may keep it for OpenForAppend.
  // Null for every other entry, and where the host cannot hold one.
  std::shared_ptr<HeldEntry> held = nullptr;
};

// A subdirectory of a directory, as a listing yields it: an entry that is a directory itself,
// not a link to one, whose name does not begin with '.' (nor a hidden or system one, where the
// host has those). `identity` is the directory's own, as opening it would show it: a mount's
// root where something is mounted there. `name` is valid during the visit.
struct FoundDirectory {
  std::string_view name;
  FileIdentity identity;
};

class FileVisitor {
 public:
  // Whether the search is to look at the entry `name` through a hold it keeps (FoundFile::held):
  // asked for every entry before it is looked at, so only a few entries are held.
  virtual bool HoldsEntry(std::string_view name) const {
    (void)name;
    return false;
  }
  virtual void Visit(const FoundFile& file) = 0;
  // Whether the visitor wants the subdirectory of that name: only those it wants are looked at
  // (taking a directory's identity costs a look of its own) and handed to VisitDirectory.
  virtual bool WantsDirectory(std::string_view /*name*/) { return false; }
  virtual void VisitDirectory(const FoundDirectory& /*directory*/) {}

 protected:
  ~FileVisitor() = default;
};

// The outcome of one read or write: bytes moved, and the error when nothing more could be.
struct Transfer {
  std::size_t count = 0;
  DosError error = kNoError;
};

class OpenFile {
 public:
  // Closes the file silently if Close was not called.
  virtual ~OpenFile() = default;
  // Reads up to `size` bytes; a count of 0 with no error is the end of the file.
  virtual Transfer Read(char* buffer, std::size_t size) = 0;
  // Stores up to `size` bytes in one request; may store fewer. A file opened for appending
  // takes them at its end as it is at that moment, whatever else has appended meanwhile.
  virtual Transfer Write(const char* data, std::size_t size) = 0;
  virtual DosError Size(std::uint64_t& size) = 0;
  virtual DosError Seek(std::uint64_t offset) = 0;
  virtual DosError Truncate(std::uint64_t size) = 0;
  // Sets the modification time and leaves the access time as it is.
  virtual DosError SetModified(const HostTime& time) = 0;
  // Where the file system reports write errors only once data is flushed (network and FUSE
  // file systems), flushes, so that such an error shows now, while the file is still open.
  // Elsewhere it does nothing: a local file system has reported them at the write.
  virtual DosError Flush() = 0;
  // Ends the hold against other openers that Directory::OpenForAppend took (the lease), so that
  // none of them waits for the close. Where the hold ends only with the close, nothing.
  virtual void EndExclusiveUse() {}
  // Releases the file; nothing else may be called afterwards.
  virtual DosError Close() = 0;
  // The full path of the file, every link in it resolved; empty when the host cannot tell.
  virtual std::string ResolvedPath() { return {}; }
};

// What the description file is opened for (Directory::OpenDescription).
enum class DescriptionAccess { kAppend, kAppendAndRead, kRead };

// A directory the run holds open from the survey to the append.
//
// Turns: runs on the same directory take turns where one surveys and another appends, since a
// survey between another run's write and its time put back would date the description by that
// moment. A search takes a shared turn for as long as it lasts, so surveys never wait for each
// other; TakeAppendTurn takes the one exclusive turn and keeps it until the Directory goes. The
// turns are taken on a lock that only the user the run is made as can reach (never on the
// directory or its files, which strangers may open and lock), so only that user's runs on the
// same directory wait for each other; runs on other directories never do. A turn is waited for
// at most 5 seconds: a turn held longer is a run that stopped, and the run goes on without it.
// Where the host has no such lock, runs do not take turns. The POSIX host takes them in
// posix/run_turns.cpp, the Windows host in windows/turns.cpp.
class Directory {
 public:
  virtual ~Directory() = default;

  // Visits every ordinary file of the directory in its own order: regular files that are
  // neither hidden nor system files, and the links to regular files that the link rule lets it
  // follow (see Host::OpenDirectory; FoundFile::viaLink). Any other link is no ordinary file: it
  // is neither visited nor looked through. In the same pass, the subdirectories the visitor
  // wants (FileVisitor::WantsDirectory). Returns the error that stopped the search, or kNoError
  // once every entry has been seen. Takes a shared turn while it searches.
  virtual DosError ForEachOrdinaryFile(FileVisitor& visitor) = 0;

  // One pass over the subdirectories alone (WantsDirectory, VisitDirectory); no file is looked at.
  virtual DosError ForEachSubdirectory(FileVisitor& visitor) = 0;

  // The directory's own identity, in the form its listing gives those of its subdirectories.
  virtual FileIdentity Identity() const = 0;

  // Opens the subdirectory `name` that a listing of this directory gave as `identity`, relative
  // to this directory and without following a link: the entry must still be that directory.
  // When it is gone or is something else now (a link, a file, another directory), the result is
  // null with kNoError: there is nothing to walk. Any other failure is null with its error.
  virtual std::unique_ptr<Directory> OpenSubdirectory(std::string_view name,
                                                      const FileIdentity& identity,
                                                      DosError& error) = 0;

  // Opens the directory this one is an entry of, when that is still the directory `identity`;
  // otherwise null (moved elsewhere, or a host that cannot tell), and then a walk finds it again
  // from its top by name.
  virtual std::unique_ptr<Directory> OpenParent(const FileIdentity& identity, DosError& error) = 0;

  // Takes the exclusive turn for the append, waiting at most 5 seconds; called before any
  // signal is held, so that a break still ends a run that waits.
  virtual void TakeAppendTurn() = 0;
  // Ends that turn once the append is done and its time put back (the close is past): a walk over
  // a collection holds the directory on while it goes through the ones inside it.
  virtual void EndAppendTurn() = 0;

  // Opens for appending the file that a search of this directory yielded as `name` with
  // `identity` (and `held`, the search's hold on it, when it kept one), and nothing else: the
  // entry must still be that regular file, reached without a link and with no other name (a hard
  // link would carry the text into every other name of it); the same name in another letter case
  // is found too. Through `held`, the file is the one the search dated, not merely one with its
  // identity. Nothing is opened on the way, not even for an instant; where the host cannot open
  // the file through the hold (Linux without /proc), it opens it by name only where no other user
  // can change what the name leads to, and otherwise not at all (kAccessDenied). No entry of that
  // name in any case: kFileNotFound. Anything else there (a link, a FIFO, a directory, a device,
  // another file, a file with more than one name) or a read-only file: kAccessDenied.
  //
  // Once open, the file is this run's alone for writing: another program that has it open for
  // writing (an upload still being written with its own position) makes it kSharingViolation,
  // the file closed again with nothing written, and until OpenFile::EndExclusiveUse or the close
  // no other program may open it for writing (on Linux a write lease, which keeps out every new
  // opener; it can be had only while nobody else has the file open, so where a reader has, the
  // run does without it). Where the file system cannot keep others out, the file opens as before.
  virtual std::unique_ptr<OpenFile> OpenForAppend(std::string_view name,
                                                  const FileIdentity& identity, HeldEntry* held,
                                                  DosError& error) = 0;

  // The file OpenForAppend would open, with the same checks, opened for `access`: the append
  // alone; the append and reading its end; or reading alone, for a run that writes nothing
  // (no other program is kept out then).
  virtual std::unique_ptr<OpenFile> OpenDescription(std::string_view name,
                                                    const FileIdentity& identity, HeldEntry* held,
                                                    DescriptionAccess access, DosError& error) = 0;
};

enum class ConsoleColour { kCurrent, kLightRed };

class Host {
 public:
  virtual ~Host() = default;

  // The full path of the running program file, or empty when the host cannot tell.
  virtual std::string ProgramPath() = 0;

  // Resolves `dir` (a path ending in a separator) once and holds that directory until the
  // returned object goes: the survey and the append work on it whatever happens to the path
  // meanwhile. A symbolic link on the way is followed only as the link rule allows; a link it
  // does not, or anything else that is not a directory, makes the directory count as not there.
  //
  // The link rule, for the way to the directory and for the search in it alike: a symbolic link
  // is followed only where no other user could have put it there. The link and the directory
  // that holds it both belong to root or to the user the run runs as, and no one else (neither
  // the directory's group nor others) may write to that directory, unless it is sticky, which
  // keeps them from replacing an entry that is not theirs. The POSIX host applies it in one
  // function, posix::IsTrustedLink (posix/link_rule.cpp). On Windows, root stands for the
  // system's own accounts, and who may write for the directory's access list
  // (windows/ownership.cpp).
  virtual std::unique_ptr<Directory> OpenDirectory(const std::string& dir, DosError& error) = 0;

  // Opens an existing file for reading; links are followed, and only a regular file opens.
  // The last name of `path` is found without regard to letter case, as the first such entry in
  // the directory's order. In a directory that may be searched but not listed, only the exact
  // name is found.
  virtual std::unique_ptr<OpenFile> OpenExisting(const std::string& path, DosError& error) = 0;

  // Writes one line (the host adds the line end) straight to the console, not to standard
  // output; light red changes only the foreground and is set back after the line. Where the
  // console keeps a colour per cell, every line of the run takes its colours from the cell
  // that was under the cursor at the first one.
  virtual void ConsoleLine(std::string_view text, ConsoleColour colour) = 0;
  // Writes all of `text` to standard output; returns the error that stopped the write.
  virtual DosError StandardOutput(std::string_view text) = 0;
  // Writes all of `text` to standard error, for messages about veskar's own output.
  virtual void StandardError(std::string_view text) = 0;
  virtual void Wait(int milliseconds) = 0;
  // The width of the terminal standard error is on, or 0 when it is on none.
  virtual int ErrorTerminalColumns() = 0;
  // A clock that only goes forward, in milliseconds from some start.
  virtual std::int64_t Milliseconds() = 0;
  // How many directories a walk may hold open besides the top and the one it is in: the rest are
  // let go and opened again when the walk comes back to them.
  virtual std::size_t HeldDirectoryLimit() = 0;

  // While held, every signal that can be held is kept back. On release a pending break
  // (Ctrl-C and its kin) ends the run with 255, and any other signal acts as it would have.
  virtual void HoldSignals() = 0;
  virtual void ReleaseSignals() = 0;
};

// The host this build runs on. The first call sets up break and critical-error handling, and
// takes `invokedAs` (argv[0]): a host that cannot ask the system for the program's own path
// finds it from that name.
Host& NativeHost(const char* invokedAs = nullptr);

// The command-line arguments after the program name, as 8-bit (UTF-8) texts.
std::vector<std::string> CommandArguments(int argc, char** argv);

// The spellings that ask for the usage text when given as the only argument, as users of
// this host expect them ("--help" and "-h" everywhere; a host may add its own).
std::vector<std::string_view> HelpOptions();

// The line end of the texts printed for the user to read ("\n", or "\r\n" where that is the
// custom), and where the whole reference is, as the usage names it.
std::string_view TextLineEnd();
std::string_view ReferenceName();

// The separator the host writes, and whether a character separates path names in input.
char PathSeparator();
bool IsPathSeparator(char c);

}  // namespace veskar
