// The walk over a collection: the held top directory and every directory below it, each reached
// from the one above by its handle, one name at a time, never through a link.
#pragma once

#include <memory>
#include <string>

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
  virtual bool Stopped() const = 0;

 protected:
  ~AreaWork() = default;
};

// Walks the collection `root` (named `rootPath`, ending in the host's separator) depth first:
// `work` gets `root` first, then every directory below it, each before the ones inside it, the
// subdirectories of one directory in the order of their names (bytes compared). A directory's
// subdirectories come from the one listing of its area, so a directory is listed once whatever
// it holds.
//
// Passed over without a word: directories whose names begin with '.' (and, where the host has
// them, hidden and system ones: the listing never yields them), a directory already on the way
// down (a bind mount of one of its own ancestors), and one that is gone or is no longer the
// directory listed when the walk comes to it.
//
// At most host.DirectoryLimit() directories are held open besides the top and the one the walk
// is in, whatever the depth; the others are closed and found again by name, each checked to be
// the directory it was, from the nearest one still open when the walk comes back to them. One
// that cannot be found again so (moved or replaced while closed) is a failure of its own:
// work.Failed(its path, {kPathNotFound, or the error that stopped its open; kAreaOpen}), and
// what the walk had still to do below it is left undone. A directory that cannot be opened
// when the walk first comes to it is that failure too.
void WalkCollection(Host& host, std::unique_ptr<Directory> root, const std::string& rootPath,
                    AreaWork& work);

}  // namespace veskar
