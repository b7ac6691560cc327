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

// One ordinary file of a directory, as the search yields it. `name` is valid during the visit.
struct FoundFile {
  std::string_view name;
  FileStamp stamp = 0;
  HostTime modified;
  FileIdentity identity;
};

class FileVisitor {
 public:
  virtual void Visit(const FoundFile& file) = 0;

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
  // Releases the file; nothing else may be called afterwards.
  virtual DosError Close() = 0;
  // The full path of the file, every link in it resolved; empty when the host cannot tell.
  virtual std::string ResolvedPath() { return {}; }
};

// A directory the run holds open from the survey to the append.
//
// Turns: runs on the same directory take turns where one surveys and another appends, since a
// survey between another run's write and the time it puts back would date the description by
// that moment, and put that time back. Surveys share the directory with each other for as long
// as each lasts; the append has it alone from OpenForAppend until the Directory goes, at the end
// of the run. Each waits at most 5 seconds for its turn: a turn held longer is not another run's,
// which holds it for a moment, but someone's who would keep the run waiting, and without its
// turn the run goes on all the same. The POSIX host takes them as flock locks on the held
// directory, shared and exclusive (posix/turns.cpp); the Windows host takes none.
class Directory {
 public:
  virtual ~Directory() = default;

  // Visits every ordinary file of the directory in its own order: regular files that are
  // neither hidden nor system files. Returns the error that stopped the search, or kNoError
  // once every entry has been seen.
  virtual DosError ForEachOrdinaryFile(FileVisitor& visitor) = 0;

  // Opens for appending the file that a search of this directory yielded as `name` with
  // `identity`, and nothing else: the entry must still be that regular file, reached without a
  // link and with no other name (a hard link would carry the text into every other name of
  // it); the same name in another letter case is found too. Nothing is opened on the way, not
  // even for an instant. No entry of that name in any case: kFileNotFound. Anything else there
  // (a link, a FIFO, a directory, a device, another file, a file with more than one name) or a
  // read-only file: kAccessDenied.
  virtual std::unique_ptr<OpenFile> OpenForAppend(std::string_view name,
                                                  const FileIdentity& identity,
                                                  DosError& error) = 0;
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
  // The link rule: a symbolic link is followed only where no other user could have put it there.
  // The link and the directory that holds it both belong to root or to the user the run runs as,
  // and no one else (neither the directory's group nor others) may write to that directory,
  // unless it is sticky, which keeps them from replacing an entry that is not theirs. The POSIX
  // host applies it in one function, posix::IsTrustedLink (posix/link_rule.cpp).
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
