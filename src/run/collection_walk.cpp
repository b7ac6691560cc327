#include "run/collection_walk.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace veskar {
namespace {

// The subdirectories one listing of a directory gave, for the walk to go into one after the
// other in the order of their names. The names lie end to end in one buffer, each ended by a NUL
// (no host's names hold one), so a subdirectory costs 32 bytes besides its name; the buffer goes
// once the last of them is taken.
class Subdirectories final : public FileVisitor {
 public:
  bool KeepsHandle(std::string_view) const override { return false; }
  void Visit(const FoundFile&) override {}
  bool WantsDirectories() const override { return true; }
  void VisitDirectory(const FoundDirectory& directory) override {
    items_.push_back(Item{names_.size(), directory.identity});
    names_.append(directory.name);
    names_.push_back('\0');
  }

  // Puts them in the order of their names, bytes compared (as strcmp does), and keeps a name
  // that came twice (a directory changing while it was read) once.
  void Sort() {
    const char* names = names_.data();
    std::sort(items_.begin(), items_.end(), [names](const Item& a, const Item& b) {
      return std::strcmp(names + a.name, names + b.name) < 0;
    });
    items_.erase(std::unique(items_.begin(), items_.end(),
                             [names](const Item& a, const Item& b) {
                               return std::strcmp(names + a.name, names + b.name) == 0;
                             }),
                 items_.end());
  }

  bool More() const { return next_ < items_.size(); }

  Entry TakeNext() {
    const Item& item = items_[next_++];
    Entry entry{std::string(names_.data() + item.name), item.identity, nullptr};
    if (next_ == items_.size()) {
      items_ = std::vector<Item>();
      names_ = std::string();
      next_ = 0;
    }
    return entry;
  }

 private:
  struct Item {
    std::size_t name;  // where its name begins in names_
    FileIdentity identity;
  };
  std::vector<Item> items_;
  std::string names_;
  std::size_t next_ = 0;
};

// One directory on the way from the top down to the one the walk is in.
struct Level {
  std::unique_ptr<Directory> dir;  // null while closed
  FileIdentity identity;
  std::size_t pathEnd = 0;        // its path is the walk's path up to here, its separator included
  Subdirectories subdirectories;  // those still to go into
};

class Walk {
 public:
  Walk(Host& host, AreaWork& work)
      : work_(work), limit_(host.DirectoryLimit()), separator_(host.conventions().pathSeparator) {}

  void Run(std::unique_ptr<Directory> root, const std::string& rootPath) {
    path_ = rootPath;
    levels_.emplace_back();
    levels_.back().dir = std::move(root);
    levels_.back().pathEnd = path_.size();
    Survey();
    // Asked after a listing, in the form the listings give their subdirectories' identities.
    levels_.front().identity = levels_.front().dir->Identity();
    while (!levels_.empty() && !work_.Stopped()) {
      Level& level = levels_.back();
      if (!level.subdirectories.More()) {
        Up();
      } else if (level.dir || FindAgain()) {
        Down();
      }
    }
  }

 private:
  std::size_t Current() const { return levels_.size() - 1; }

  // The area work of the directory just reached; its subdirectories come from that listing.
  void Survey() {
    Level& level = levels_.back();
    work_.Area(*level.dir, path_, level.subdirectories);
    level.subdirectories.Sort();
  }

  // Into the next subdirectory of the directory the walk is in, which is open.
  void Down() {
    const std::size_t from = Current();
    const Entry entry = levels_[from].subdirectories.TakeNext();
    // A directory already on the way is a loop (a bind mount of an ancestor): not again.
    if (OnTheWay(entry.identity)) return;
    Result<std::unique_ptr<Directory>> opened = Open(from, entry);
    path_ += entry.name;
    path_ += separator_;
    if (!opened.ok()) {
      // Gone, or no longer the directory listed: nothing to walk. Anything else is a failure.
      if (opened.failed()) work_.Failed(path_, RunError{opened.error(), ErrorSite::kAreaOpen});
      path_.resize(levels_[from].pathEnd);
      return;
    }
    Level next;
    next.dir = std::move(*opened);
    next.identity = entry.identity;
    next.pathEnd = path_.size();
    levels_.push_back(std::move(next));
    ++open_;
    CloseOverLimit();
    Survey();
  }

  void Up() {
    Close(Current());
    levels_.pop_back();
    if (!levels_.empty()) path_.resize(levels_.back().pathEnd);
  }

  bool OnTheWay(const FileIdentity& identity) const {
    return std::any_of(levels_.begin(), levels_.end(),
                       [&](const Level& level) { return level.identity == identity; });
  }

  // The walk is back in a directory it closed, with more to do there: each directory closed on
  // the way to it is found again by name from the nearest one open, and must be the one it was.
  // One that is not (moved or replaced meanwhile) fails; what is left below it is not walked.
  bool FindAgain() {
    const std::size_t to = Current();
    std::size_t from = to;
    while (!levels_[from].dir) --from;  // the top is always open
    for (std::size_t i = from + 1; i <= to; ++i) {
      const std::size_t nameBegin = levels_[i - 1].pathEnd;
      const Entry entry{path_.substr(nameBegin, levels_[i].pathEnd - 1 - nameBegin),
                        levels_[i].identity, nullptr};
      Result<std::unique_ptr<Directory>> opened = Open(i - 1, entry);
      if (!opened.ok()) {
        const DosError error = opened.failed() ? opened.error() : kPathNotFound;
        work_.Failed(path_.substr(0, levels_[i].pathEnd), RunError{error, ErrorSite::kAreaOpen});
        levels_.erase(levels_.begin() + static_cast<std::ptrdiff_t>(i), levels_.end());
        path_.resize(levels_.back().pathEnd);
        return false;
      }
      levels_[i].dir = std::move(*opened);
      ++open_;
      CloseOverLimit(i);
    }
    return true;
  }

  // Opens the subdirectory `entry` of the open directory `from`. When the process is out of
  // descriptors, every directory but the top and `from` is closed and the open tried once more.
  Result<std::unique_ptr<Directory>> Open(std::size_t from, const Entry& entry) {
    Result<std::unique_ptr<Directory>> opened = levels_[from].dir->OpenSubdirectory(entry);
    if (opened.failed() && opened.error() == kTooManyOpenFiles && CloseAllBut(from)) {
      opened = levels_[from].dir->OpenSubdirectory(entry);
    }
    return opened;
  }

  // While more than the limit are open between the top and `current` (the deepest open one),
  // closes one of them: first one the walk has nothing more to go into (found again only on the
  // way to one below it), else the one nearest the top, which the walk comes back to last.
  void CloseOverLimit(std::size_t current) {
    while (open_ > 0 && open_ - 1 > limit_) {
      std::size_t shut = 0;
      for (std::size_t i = 1; i < current; ++i) {
        if (!levels_[i].dir) continue;
        if (!levels_[i].subdirectories.More()) {
          shut = i;
          break;
        }
        if (shut == 0) shut = i;
      }
      if (shut == 0) return;
      Close(shut);
    }
  }
  void CloseOverLimit() { CloseOverLimit(Current()); }

  bool CloseAllBut(std::size_t keep) {
    bool any = false;
    for (std::size_t i = 1; i < levels_.size(); ++i) {
      if (i != keep && levels_[i].dir) {
        Close(i);
        any = true;
      }
    }
    return any;
  }

  // The top stays open to the end of the walk.
  void Close(std::size_t level) {
    if (level == 0 || !levels_[level].dir) return;
    levels_[level].dir.reset();
    --open_;
  }

  AreaWork& work_;
  std::size_t limit_;
  char separator_;
  std::vector<Level> levels_;
  std::string path_;
  std::size_t open_ = 0;  // directories open below the top, the one the walk is in included
};

}  // namespace

void WalkCollection(Host& host, std::unique_ptr<Directory> root, const std::string& rootPath,
                    AreaWork& work) {
  Walk(host, work).Run(std::move(root), rootPath);
}

}  // namespace veskar
