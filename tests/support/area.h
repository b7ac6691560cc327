// Real files for the tests: temporary directories, file contents and exact modification times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace veskar::test {

// A fresh directory below $TMPDIR, removed with all it holds when the object goes.
class TempDir {
 public:
  TempDir();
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
