// The walk over a collection: the held top directory and every directory below it, each reached
// from the one above by its handle, one name at a time, never through a link.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "update/run_error.h"

namespace veskar {

// What the walk does in each directory it reaches.
class AreaWork {
 public:
  // The work of the area `dir` (named `path`, ending in the host's separator), in exactly one
  // List of it, whose visitor hands WantsDirectories/VisitDirectory on to `subdirectories`.
  // The area's own failures (its listing's too) are the work's to report.
  virtual void Area(Directory& dir, const std::string& path, FileVisitor& subdirectories) = 0;
  // A directory of the collection that could not be opened, or found again.
  virtual void Failed(const std::string& path, const RunError& error) = 0;
  // Whether the walk is to end now.
  virtual bool Stopped() const = 0;

 protected:
  ~AreaWork() = default;
};

// The subdirectories of one directory that a walk goes into next: in the order of their names
// (bytes compared), the first `capacity` after the name `after` (all when `after` is null), so
// that a directory of any size is walked in batches of bounded memory. A name that comes twice
// in a listing (a directory changing while it is read) is taken once.
class SubdirectoryBatch final : public FileVisitor {
 public:
  struct Entry {
    std::string name;
    FileIdentity identity;
  };

  SubdirectoryBatch(const std::string* after, std::size_t capacity)
      : after_(after), capacity_(capacity) {}

  bool KeepsHandle(std::string_view) const override { return false; }
  void Visit(const FoundFile&) override {}
  bool WantsDirectories() const override { return true; }
  bool WantsDirectory(std::string_view name);
  void VisitDirectory(const FoundDirectory& directory) override;

  // Whether names after the batch were left for another pass.
  bool More() const { return more_; }
  // The batch in the order of the names; the batch is empty afterwards.
  std::vector<Entry> TakeInOrder();

 private:
  const std::string* after_;
  std::size_t capacity_;
  std::map<std::string, FileIdentity, std::less<>> batch_;
  bool more_ = false;
};

// How many subdirectories of one directory the walk keeps in memory at a time.
inline constexpr std::size_t kSubdirectoryBatch = 1024;

// Walks the collection `root` (named `rootPath`, ending in the host's separator): `work` gets
// `root` first, then every directory below it, each before the ones inside it, in the order of
// their names. Directories whose names begin with '.' (and, where the host has them, hidden and
// system ones) are passed over, as is a directory already on the way down (a bind mount of one
// of its own ancestors), one that is gone or is no longer the directory listed when the walk
// comes to it, and everything in a directory the walk cannot find again by name from the top.
// At most the host's DirectoryLimit directories are held besides the top and the current
// one, whatever the depth.
void WalkCollection(Host& host, std::unique_ptr<Directory> root, const std::string& rootPath,
                    AreaWork& work, std::size_t batch = kSubdirectoryBatch);

}  // namespace veskar
