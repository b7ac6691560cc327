/*
 * Builds trees of areas with fixed names, bytes and times, and reads a tree back from disk as a
 * map of files or a list of directories. Because the times are set by hand, two trees made alike
 * compare equal through FilesBelow. Symbolic links below the root are neither followed nor
 * reported.
 */
#include "support/collection.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <stdexcept>

#include "support/program.h"

namespace veskar::test {

std::string HostDir(const std::string& path) {
  return HostPath(path) + (kWindowsProgram ? "\\" : "/");
}

void PutFile(const std::string& path, std::string_view bytes, HostTime modified) {
  WriteFile(path, bytes);
  // The time goes on last, because writing the bytes sets it to now.
  SetModified(path, modified);
}

void MakeSimpleAreas(const std::string& root, std::initializer_list<const char*> names) {
  for (const char* area : names) {
    MakeDir(root + "/" + area);
    PutFile(root + "/" + area + "/FILE_ID.DIZ", "desc\r\n", kDescTime);
  }
}

void MakeCollection(const std::string& root) {
  const std::int64_t day = 86400;
  const std::int64_t t1998 = UtcSeconds(1998, 1, 3, 8, 0, 0);
  PutFile(root + "/FILE_ID.DIZ", "THE COLLECTION\r\n", kDescTime);
  PutFile(root + "/README.TXT", "x", HostTime{t1998, 0});
  // A parent stands before its children, and the place in this list sets n, so an area put in the
  // middle changes the files and times of those after it. "empty" and "only dirs" count too: "only
  // dirs/in" has n = 10.
  const char* areas[] = {"util",         "util/disk tools",       "util/v1.2", "games",
                         "games/arcade", "games/arcade/old ones", "demos",     "empty",
                         "only dirs",    "only dirs/in"};
  int n = 0;
  for (const char* area : areas) {
    const std::string dir = root + "/" + area;
    MakeDir(dir);
    ++n;
    if (std::string(area) == "empty" || std::string(area) == "only dirs") continue;
    const std::string desc = n % 3 == 0 ? "file_id.diz" : "FILE_ID.DIZ";
    PutFile(dir + "/" + desc, "Area " + std::string(area) + "\r\n",
            HostTime{kDescTime.seconds + n * day, kDescTime.nanoseconds});
    for (int i = 0; i < n; ++i) {
      PutFile(dir + "/PART" + std::to_string(i) + ".ZIP", "z",
              HostTime{t1998 + (n * 7 + i) * day, 0});
    }
    // For n = 2 the parts are of 17 and 18 January 1998 and this file of 4 March: newer than the
    // parts, older than the description.
    if (n % 2 == 0) PutFile(dir + "/AREA.NFO", "i", HostTime{t1998 + n * 30 * day, 0});
  }
  PutFile(root + "/empty/notes.txt", "n", HostTime{t1998, 0});
}

std::map<std::string, FileState> FilesBelow(const std::string& root) {
  std::map<std::string, FileState> files;
  std::function<void(const std::string&)> walk = [&](const std::string& rel) {
    DIR* d = opendir((root + rel).c_str());
    if (d == nullptr) throw std::runtime_error("opendir " + root + rel);
    std::vector<std::string> names;
    while (const struct dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.emplace_back(e->d_name);
      }
    }
    // Closed before the walk goes down, so one directory is open at a time however deep the tree
    // is.
    closedir(d);
    for (const std::string& name : names) {
      struct stat st {};
      const std::string path = rel + "/" + name;
      if (lstat((root + path).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        walk(path);
      } else if (S_ISREG(st.st_mode)) {
        files[path] = StateOf(root + path);
      }
    }
  };
  walk("");
  return files;
}

std::vector<std::string> DirectoriesBelow(const std::string& root) {
  std::vector<std::string> dirs{root};
  // By index, since push_back may move the elements during the walk. A directory that cannot be
  // opened stays listed, without what is below it.
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    DIR* d = opendir(dirs[i].c_str());
    while (const struct dirent* e = d != nullptr ? readdir(d) : nullptr) {
      if (e->d_name[0] == '.') continue;
      struct stat st {};
      const std::string path = dirs[i] + "/" + e->d_name;
      if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) dirs.push_back(path);
    }
    if (d != nullptr) closedir(d);
  }
  return dirs;
}

}  // namespace veskar::test
