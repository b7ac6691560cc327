// Real files for the tests: temporary directories, file contents and exact modification times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "support/description.h"

namespace veskar::test {

// A fresh directory below $TMPDIR (or below `parent`), removed with all it holds when the
// object goes.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's path, without a trailing separator.
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
void MakeDir(const std::string& path);
void RemoveTree(const std::string& path);

// A file of an area as a case puts it there: its name, its time and its bytes.
struct AreaFile {
  AreaFile(std::string name, HostTime modified, std::string bytes = "x");
  AreaFile(std::string name, std::int64_t seconds, std::string bytes = "x");
  std::string name;
  HostTime modified;
  std::string bytes;
};

// The description most cases start from: FILE_ID.DIZ with kDescBytes, of kDescTime.
AreaFile Description(std::string_view bytes = kDescBytes, HostTime modified = kDescTime);

// Puts the files into the directory `dir`, each with its bytes and its time.
void MakeArea(const std::string& dir, const std::vector<AreaFile>& files);

// Sets a file's MS-DOS attributes as wine keeps them, in the user.DOSATTRIB extended
// attribute ("0x2" hidden, "0x4" system).
void SetDosAttributes(const std::string& path, std::string_view attributes);

// Sets the modification and access time of `path` itself (a link is not followed).
void SetModified(const std::string& path, HostTime time);
HostTime ModifiedOf(const std::string& path);
// Sets the access and the modification time of `path` itself; the access time as it is.
void SetTimes(const std::string& path, HostTime accessed, HostTime modified);
HostTime AccessedOf(const std::string& path);

// Seconds since 1970 of a date and time in UTC.
std::int64_t UtcSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The names in a directory, in the order the directory lists them to the program under test
// ("." and ".." left out).
std::vector<std::string> DirectoryOrder(const std::string& dir);

// The bytes and the time of a file, to show that a run left it exactly as it was.
struct FileState {
  std::string bytes;
  HostTime modified;
  bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::string& path);

}  // namespace veskar::test
