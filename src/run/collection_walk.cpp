#include "run/collection_walk.h"

#include <algorithm>

namespace veskar {

bool SubdirectoryBatch::WantsDirectory(std::string_view name) {
  if (after_ != nullptr && name <= *after_) return false;
  if (batch_.size() < capacity_ || name <= batch_.rbegin()->first) return true;
  more_ = true;
  return false;
}

void SubdirectoryBatch::VisitDirectory(const FoundDirectory& directory) {
  if (!WantsDirectory(directory.name)) return;
  batch_.emplace(std::string(directory.name), directory.identity);
  if (batch_.size() > capacity_) {
    batch_.erase(std::prev(batch_.end()));
    more_ = true;
  }
}

std::vector<SubdirectoryBatch::Entry> SubdirectoryBatch::TakeInOrder() {
  std::vector<Entry> entries;
  entries.reserve(batch_.size());
  for (auto& [name, identity] : batch_) entries.push_back(Entry{name, identity});
  batch_.clear();
  return entries;
}

namespace {

// One directory on the way from the top down to where the walk is.
struct Level {
  std::unique_ptr<Directory> dir;  // null while let go
  FileIdentity identity;
  std::size_t nameBegin = 0;  // its name in the walk's path, up to the separator at pathEnd - 1
  std::size_t pathEnd = 0;
  std::vector<SubdirectoryBatch::Entry> children;  // the batch still to go into
  std::size_t next = 0;
  bool more = false;  // names after this batch are left for another pass
};

class Walk {
 public:
  Walk(Host& host, AreaWork& work, std::size_t batch)
      : work_(work),
        batch_(batch),
        separator_(host.conventions().pathSeparator),
        limit_(host.DirectoryLimit()) {}

  void Run(std::unique_ptr<Directory> root, const std::string& rootPath) {
    path_ = rootPath;
    Level top;
    top.dir = std::move(root);
    top.pathEnd = path_.size();
    levels_.push_back(std::move(top));
    Enter();
    // Asked after a listing, in the form the listings give their subdirectories' identities.
    levels_.front().identity = levels_.front().dir->Identity();
    while (!levels_.empty() && !work_.Stopped()) {
      Level& level = levels_.back();
      if (level.next < level.children.size()) {
        Descend();
      } else if (!(level.more && NextBatch())) {
        Ascend();
      }
    }
  }

 private:
  std::size_t Top() const { return levels_.size() - 1; }

  // The area work of the directory just reached, and its first batch of subdirectories.
  void Enter() {
    Level& level = levels_.back();
    SubdirectoryBatch batch(nullptr, batch_);
    work_.Area(*level.dir, path_, batch);
    level.children = batch.TakeInOrder();
    level.next = 0;
    level.more = batch.More();
  }

  bool OnTheWay(const FileIdentity& identity) const {
    for (const Level& level : levels_) {
      if (level.identity == identity) return true;
    }
    return false;
  }

  void Descend() {
    Level& level = levels_.back();
    // A copy: the name of the batch's last one is where the next batch starts.
    const SubdirectoryBatch::Entry child = level.children[level.next++];
    // A directory already on the way is a loop (a bind mount of an ancestor): not again.
    if (OnTheWay(child.identity) || !Hold()) return;
    const Entry entry{child.name, child.identity, nullptr};
    Result<std::unique_ptr<Directory>> sub = levels_.back().dir->OpenSubdirectory(entry);
    if (sub.failed() && sub.error() == kTooManyOpenFiles && LetGoAll()) {
      sub = levels_.back().dir->OpenSubdirectory(entry);
    }
    path_.resize(levels_.back().pathEnd);
    // Gone, or no longer the directory listed: nothing to walk. Anything else is a failure.
    if (sub.absent()) return;
    if (sub.failed()) {
      work_.Failed(path_ + child.name + separator_, RunError{sub.error(), ErrorSite::kAreaOpen});
      return;
    }
    Level next;
    next.identity = child.identity;
    next.dir = std::move(*sub);
    next.nameBegin = path_.size();
    path_ += child.name;
    path_ += separator_;
    next.pathEnd = path_.size();
    levels_.push_back(std::move(next));
    LetGo();
    Enter();
  }

  // The next batch of the top directory's subdirectories, after the last one gone into.
  bool NextBatch() {
    if (!Hold()) return false;
    Level& level = levels_.back();
    const std::string after = level.children.back().name;
    SubdirectoryBatch batch(&after, batch_);
    const DosError error = level.dir->List(batch);
    if (error != kNoError) work_.Failed(path_, RunError{error, ErrorSite::kAreaList});
    level.children = batch.TakeInOrder();
    level.next = 0;
    level.more = batch.More();
    return true;
  }

  // Back up to the directory above.
  void Ascend() {
    levels_.pop_back();
    if (!levels_.empty()) path_.resize(levels_.back().pathEnd);
  }

  // Makes sure the top directory is held: when it was let go and could not be taken from below,
  // it is found again from the nearest held directory above it, name by name, each the directory
  // it was. Where one of them is gone or another now, the walk of it is over.
  bool Hold() {
    const std::size_t top = Top();
    if (levels_[top].dir) return true;
    std::size_t from = top;
    while (!levels_[from].dir) --from;  // the top of the collection is always held
    for (std::size_t i = from + 1; i <= top; ++i) {
      Level& level = levels_[i];
      const std::string name = path_.substr(level.nameBegin, level.pathEnd - 1 - level.nameBegin);
      Result<std::unique_ptr<Directory>> found =
          levels_[i - 1].dir->OpenSubdirectory(Entry{name, level.identity, nullptr});
      if (found.ok()) level.dir = std::move(*found);
      // On the way down only the directories near the top stay held.
      if (i - 1 != from && i - 1 + limit_ < top) levels_[i - 1].dir.reset();
      if (!level.dir) {
        for (std::size_t j = i; j <= top; ++j) {
          levels_[j].children.clear();
          levels_[j].more = false;
        }
        LetGo();
        return false;
      }
      heldFrom_ = std::min(heldFrom_, i);
    }
    LetGo();
    return true;
  }

  // Lets go of the directories nearest the top of the collection while more than the limit are
  // held between it and the one the walk is in.
  void LetGo() {
    const std::size_t top = Top();
    std::size_t held = 0;
    for (std::size_t i = std::max<std::size_t>(heldFrom_, 1); i < top; ++i) {
      if (levels_[i].dir) ++held;
    }
    for (std::size_t i = std::max<std::size_t>(heldFrom_, 1); i < top && held > limit_; ++i) {
      if (levels_[i].dir) {
        levels_[i].dir.reset();
        --held;
      }
      heldFrom_ = i + 1;
    }
  }

  // Lets go of every directory but the top of the collection and the one the walk is in.
  bool LetGoAll() {
    bool any = false;
    for (std::size_t i = 1; i < Top(); ++i) {
      if (levels_[i].dir) {
        levels_[i].dir.reset();
        any = true;
      }
    }
    heldFrom_ = Top();
    return any;
  }

  AreaWork& work_;
  std::size_t batch_;
  char separator_;
  std::size_t limit_;
  std::vector<Level> levels_;
  std::string path_;
  std::size_t heldFrom_ = 1;  // no level between the top and this one is held
};

}  // namespace

void WalkCollection(Host& host, std::unique_ptr<Directory> root, const std::string& rootPath,
                    AreaWork& work, std::size_t batch) {
  Walk(host, work, batch).Run(std::move(root), rootPath);
}

}  // namespace veskar
