// The areas a collection run leaves out, as its options name them: the patterns of --exclude
// and of the --exclude-from files, and the listing's visitor that keeps the walk out of them.
#pragma once

#include <string>
#include <string_view>

#include "platform/host.h"
#include "run/command_line.h"
#include "run/exclusions.h"

namespace veskar {

// The patterns of `modes`, matched by the rules of the host's names. The --exclude-from files
// are read whole, through the host, at the start of the run. Failed, with the line standard
// error gets (naming the file, or the option, and what is wrong), when a file cannot be read or
// a pattern names no directory.
Result<Exclusions, std::string> ReadExclusions(Host& host, const RunModes& modes);

// Hands on to `inner` everything a listing of one area yields, except the subdirectories that
// `exclusions` leaves out: the walk never sees those, so they are never opened nor listed.
class ExcludingVisitor final : public FileVisitor {
 public:
  // `belowTop` is the area's path below the top of the collection, ending in a separator unless
  // it is the top itself (empty).
  ExcludingVisitor(const Exclusions& exclusions, std::string_view belowTop, FileVisitor& inner);

  bool KeepsHandle(std::string_view name) const override { return inner_.KeepsHandle(name); }
  void Visit(const FoundFile& file) override { inner_.Visit(file); }
  bool WantsDirectories() const override { return inner_.WantsDirectories(); }
  void VisitDirectory(const FoundDirectory& directory) override;

 private:
  const Exclusions& exclusions_;
  FileVisitor& inner_;
  std::string path_;  // the area's path below the top, then a subdirectory's name
  std::size_t nameBegin_;
};

}  // namespace veskar
