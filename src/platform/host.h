// The operating-system services veskar needs, stated in its own terms. One implementation file
// per host (host_posix.cpp, host_windows.cpp) provides NativeHost(); tests may put a scripted
// host behind the same interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_stamp.h"

namespace veskar {

// MS-DOS error numbers; 0 is success. Every failing service reports one of these.
using DosError = int;
inline constexpr DosError kNoError = 0;
inline constexpr DosError kFileNotFound = 2;
inline constexpr DosError kPathNotFound = 3;
inline constexpr DosError kAccessDenied = 5;
inline constexpr DosError kReadPastEnd = 100;
inline constexpr DosError kDiskFull = 101;

// A file's modification time at the host's full precision, as seconds and nanoseconds since
// 1970-01-01 00:00:00 UTC (seconds may be negative).
struct HostTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  bool operator==(const HostTime&) const = default;
};

// One ordinary file of a directory, as the search yields it. `name` is valid during the visit.
struct FoundFile {
  std::string_view name;
  FileStamp stamp = 0;
  HostTime modified;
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

enum class Access {
  kRead,       // follows links; refuses only what is not a regular file
  kReadWrite,  // refuses links, anything but a regular file, and read-only files (5)
};

class OpenFile {
 public:
  // Closes the file silently if Close was not called.
  virtual ~OpenFile() = default;
  // Reads up to `size` bytes; a count of 0 with no error is the end of the file.
  virtual Transfer Read(char* buffer, std::size_t size) = 0;
  // Stores up to `size` bytes at the position in one request; may store fewer.
  virtual Transfer Write(const char* data, std::size_t size) = 0;
  virtual DosError Size(std::uint64_t& size) = 0;
  virtual DosError Seek(std::uint64_t offset) = 0;
  virtual DosError Truncate(std::uint64_t size) = 0;
  // Sets the modification time and leaves the access time as it is.
  virtual DosError SetModified(const HostTime& time) = 0;
  // Releases the file; nothing else may be called afterwards.
  virtual DosError Close() = 0;
  // The full path of the file, every link in it resolved; empty when the host cannot tell.
  virtual std::string ResolvedPath() { return {}; }
};

enum class ConsoleColour { kCurrent, kLightRed };

class Host {
 public:
  virtual ~Host() = default;

  // The full path of the running program file, or empty when the host cannot tell.
  virtual std::string ProgramPath() = 0;

  // Visits every ordinary file of `dir` (a path ending in a separator) in the directory's own
  // order: regular files that are neither hidden nor system files. Returns the error that
  // stopped the search, or kNoError once every entry has been seen.
  virtual DosError ForEachOrdinaryFile(const std::string& dir, FileVisitor& visitor) = 0;

  // Opens an existing file. The last name of `path` is found without regard to letter case, as
  // the first such entry in the directory's order, the same entry the search yields. In a
  // directory that may be searched but not listed, only the exact name is found.
  virtual std::unique_ptr<OpenFile> OpenExisting(const std::string& path, Access access,
                                                 DosError& error) = 0;

  // Opens the file that a search of `dir` yielded as `name` (exactly as FoundFile gave it). When
  // no earlier file of the search has the same name without regard to case, this is the entry
  // OpenExisting(dir + name) resolves to while the directory is unchanged; a host that can open
  // it without reading the directory again does so.
  virtual std::unique_ptr<OpenFile> OpenFound(const std::string& dir, std::string_view name,
                                              Access access, DosError& error) {
    return OpenExisting(dir + std::string(name), access, error);
  }

  // Writes one line (the host adds the line end) straight to the console, not to standard
  // output; light red changes only the foreground and is set back after the line.
  virtual void ConsoleLine(std::string_view text, ConsoleColour colour) = 0;
  // Writes all of `text` to standard output; returns the error that stopped the write.
  virtual DosError StandardOutput(std::string_view text) = 0;
  // Writes all of `text` to standard error, for messages about veskar's own output.
  virtual void StandardError(std::string_view text) = 0;
  virtual void Wait(int milliseconds) = 0;

  // While held, Ctrl-C and its kin are kept back; on release a pending one ends the run (255).
  virtual void HoldBreaks() = 0;
  virtual void ReleaseBreaks() = 0;
};

// The host this build runs on. The first call sets up break and critical-error handling.
Host& NativeHost();

// The command-line arguments after the program name, as 8-bit (UTF-8) texts.
std::vector<std::string> CommandArguments(int argc, char** argv);

// The spellings that ask for the usage text when given as the only argument, as users of
// this host expect them ("--help" and "-h" everywhere; a host may add its own).
std::vector<std::string_view> HelpOptions();

// The separator the host writes, and whether a character separates path names in input.
char PathSeparator();
bool IsPathSeparator(char c);

}  // namespace veskar
