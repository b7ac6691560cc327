// An in-memory host whose files fail on cue: for faults no real machine makes on demand
// (EIO on a read, a failing close, a write that stores only part of its bytes, a write error
// that shows only at the flush, another writer appending at the same moment), and whose
// directories change on cue while a walk goes through them.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/host.h"

namespace veskar::test {

struct ScriptedFile {
  std::string bytes;
  HostTime modified;
  FileStamp stamp = 0;
  FileIdentity identity;     // {0, 0, 0}: the host gives each file one of its own
  bool viaLink = false;      // the search reaches it through a link it may follow
  bool ownerTrusted = true;  // owned by the running user or the directory's owner
  // Faults: the error each operation fails with (0: it works).
  DosError openError = kNoError;
  DosError readError = kNoError;
  std::size_t readErrorAfter = 0;  // bytes read before the read fault
  DosError sizeError = kNoError;
  DosError seekError = kNoError;
  DosError flushError = kNoError;
  DosError closeError = kNoError;
  DosError setTimeError = kNoError;  // what setting its time fails with (not its owner's run)
  std::string resolvedPath;  // what the open file says its path is (empty: the host cannot tell)
  std::size_t writeRoom = std::string::npos;  // bytes the disk takes before it is full
  DosError fullError = kDiskFull;             // what a write fails with once full
  std::size_t maxWrite = std::string::npos;   // bytes one write request stores at most
  std::string othersAppend;                   // another writer's bytes, landing after our first
  bool heldOpen = false;  // the append opened it through the search's hold on it
  // Seen: what the stages did.
  int writeCalls = 0;
  int flushCalls = 0;
  int truncateCalls = 0;
  int setTimeCalls = 0;
  int readCalls = 0;
  std::size_t bytesRead = 0;
  std::vector<DescriptionAccess> opened;  // each open of it as a description, in turn
  bool closed = false;
};

// A directory, where the test needs one without files in it or with something of its own. Any
// directory that holds a file is there too, with an identity of its own.
struct ScriptedDir {
  FileIdentity identity;          // {0, 0, 0}: the host gives it one of its own
  bool link = false;              // the entry is a symbolic link to a directory, not one itself
  DosError openError = kNoError;  // opening it fails with this
  DosError listError = kNoError;  // its listing ends with this, once every entry is seen
  std::function<void()> onOpen;   // called once it is opened, the first time
  int opens = 0;
};

class ScriptedHost final : public Host {
 public:
  std::map<std::string, ScriptedFile> files;  // by full path; the survey sees them in this order
  std::map<std::string, ScriptedDir> dirs;    // by full path ending in '/'
  std::string programPath = "/prog/veskar";
  std::vector<std::string> console;
  std::string output;
  DosError outputError = kNoError;  // what every write to standard output fails with
  std::string error;                // standard error
  int waitedMs = 0;
  int holds = 0;
  int releases = 0;
  int columns = 0;                // the terminal standard error is on (0: none)
  std::int64_t milliseconds = 0;  // the clock
  std::int64_t tick = 0;          // what each look at the clock adds to it
  std::size_t heldLimit = 8;
  bool parentsFollow = true;  // OpenParent gives the directory above (false: a host that cannot)
  int liveDirectories = 0;    // directories open now, and the most that were at once
  int mostLiveDirectories = 0;
  int parentOpens = 0;
  int templateOpens = 0;  // files opened for reading (the template)
  // The order of the steps that take turns, hold signals and keep others out, as the run made
  // them: "turn", "hold", "open", "write", "time", "end exclusive", "close", "release".
  std::vector<std::string> steps;

  std::string ProgramPath() override { return programPath; }

  std::unique_ptr<Directory> OpenDirectory(const std::string& dir, DosError& error) override {
    if (!IsDirectory(dir)) {
      error = kPathNotFound;
      return nullptr;
    }
    if (const auto d = dirs.find(dir); d != dirs.end() && d->second.openError != kNoError) {
      error = d->second.openError;
      return nullptr;
    }
    error = kNoError;
    return std::make_unique<ScriptedDirectory>(*this, dir);
  }

  std::unique_ptr<OpenFile> OpenExisting(const std::string& path, DosError& error) override {
    ScriptedFile* file = Find(path);
    ++templateOpens;
    if (file == nullptr) {
      error = kFileNotFound;
      return nullptr;
    }
    if ((error = file->openError) != kNoError) return nullptr;
    return std::make_unique<Handle>(*this, *file, false);
  }

  void ConsoleLine(std::string_view text, ConsoleColour) override { console.emplace_back(text); }
  DosError StandardOutput(std::string_view text) override {
    if (outputError != kNoError) return outputError;
    output += text;
    return kNoError;
  }
  void StandardError(std::string_view text) override { error += text; }
  void Wait(int ms) override { waitedMs += ms; }
  int ErrorTerminalColumns() override { return columns; }
  std::int64_t Milliseconds() override { return milliseconds += tick; }
  std::size_t HeldDirectoryLimit() override { return heldLimit; }

  // Whether `dir` (ending in '/') is a directory: one of `dirs` that is no link, or one that a
  // file or another directory is in.
  bool IsDirectory(const std::string& dir) const {
    if (const auto d = dirs.find(dir); d != dirs.end()) return !d->second.link;
    for (const auto& [path, file] : files) {
      if (path.size() > dir.size() && path.rfind(dir, 0) == 0) return true;
    }
    for (const auto& [path, d] : dirs) {
      if (path.size() > dir.size() && path.rfind(dir, 0) == 0) return true;
    }
    return false;
  }

  FileIdentity DirIdentity(const std::string& dir) const {
    if (const auto d = dirs.find(dir); d != dirs.end() && d->second.identity != FileIdentity{}) {
      return d->second.identity;
    }
    return FileIdentity{2, 0, std::hash<std::string>{}(dir)};
  }

  // Removes a directory with everything in it.
  void RemoveTree(const std::string& dir) {
    for (auto f = files.begin(); f != files.end();) {
      f = f->first.rfind(dir, 0) == 0 ? files.erase(f) : std::next(f);
    }
    for (auto d = dirs.begin(); d != dirs.end();) {
      d = d->first.rfind(dir, 0) == 0 ? dirs.erase(d) : std::next(d);
    }
  }
  void HoldSignals() override {
    ++holds;
    steps.emplace_back("hold");
  }
  void ReleaseSignals() override {
    ++releases;
    steps.emplace_back("release");
  }

 private:
  static bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) !=
          std::tolower(static_cast<unsigned char>(b[i]))) {
        return false;
      }
    }
    return true;
  }

  ScriptedFile* Find(const std::string& path) {
    if (auto exact = files.find(path); exact != files.end()) return &exact->second;
    for (auto& [name, file] : files) {
      if (SameIgnoringCase(name, path)) return &file;
    }
    return nullptr;
  }

  FileIdentity IdentityOf(const std::string& path, const ScriptedFile& file) const {
    if (file.identity != FileIdentity{}) return file.identity;
    std::uint64_t n = 1;
    for (const auto& entry : files) {
      if (entry.first == path) break;
      ++n;
    }
    return FileIdentity{1, 0, n};
  }

  // The search's hold on a file: the file itself, whatever its name leads to later.
  struct Held final : HeldEntry {
    explicit Held(ScriptedFile& f) : file(f) {}
    ScriptedFile& file;
  };

  class ScriptedDirectory final : public Directory {
   public:
    ScriptedDirectory(ScriptedHost& host, std::string dir)
        : host_(host), dir_(std::move(dir)), identity_(host.DirIdentity(dir_)) {
      host_.mostLiveDirectories = std::max(host_.mostLiveDirectories, ++host_.liveDirectories);
    }
    ~ScriptedDirectory() override { --host_.liveDirectories; }

    DosError ForEachOrdinaryFile(FileVisitor& visitor) override {
      for (auto& [path, file] : host_.files) {
        if (path.rfind(dir_, 0) != 0 || path.find('/', dir_.size()) != std::string::npos) continue;
        const std::string_view name = std::string_view(path).substr(dir_.size());
        visitor.Visit(FoundFile{name, file.stamp, file.modified, host_.IdentityOf(path, file),
                                file.viaLink, file.ownerTrusted,
                                visitor.HoldsEntry(name) ? std::make_shared<Held>(file) : nullptr});
      }
      return ForEachSubdirectory(visitor);
    }

    DosError ForEachSubdirectory(FileVisitor& visitor) override {
      std::set<std::string> names;
      const auto child = [&](const std::string& path) {
        if (path.size() <= dir_.size() || path.rfind(dir_, 0) != 0) return;
        const std::size_t slash = path.find('/', dir_.size());
        if (slash != std::string::npos) names.insert(path.substr(dir_.size(), slash - dir_.size()));
      };
      for (const auto& entry : host_.files) child(entry.first);
      for (const auto& entry : host_.dirs) child(entry.first);
      for (const std::string& name : names) {
        const std::string path = dir_ + name + "/";
        if (name[0] == '.' || !host_.IsDirectory(path) || !visitor.WantsDirectory(name)) continue;
        visitor.VisitDirectory(FoundDirectory{name, host_.DirIdentity(path)});
      }
      const auto self = host_.dirs.find(dir_);
      return self == host_.dirs.end() ? kNoError : self->second.listError;
    }

    FileIdentity Identity() const override { return identity_; }

    std::unique_ptr<Directory> OpenSubdirectory(std::string_view name, const FileIdentity& identity,
                                                DosError& error) override {
      const std::string path = dir_ + std::string(name) + "/";
      error = kNoError;
      if (!host_.IsDirectory(path) || host_.DirIdentity(path) != identity) return nullptr;
      ScriptedDir& dir = host_.dirs[path];
      if ((error = dir.openError) != kNoError) return nullptr;
      auto opened = std::make_unique<ScriptedDirectory>(host_, path);
      if (dir.opens++ == 0 && dir.onOpen) dir.onOpen();
      return opened;
    }

    std::unique_ptr<Directory> OpenParent(const FileIdentity& identity, DosError& error) override {
      error = kNoError;
      ++host_.parentOpens;
      const std::size_t slash = dir_.rfind('/', dir_.size() - 2);
      if (!host_.parentsFollow || slash == std::string::npos) return nullptr;
      const std::string parent = dir_.substr(0, slash + 1);
      if (!host_.IsDirectory(parent) || host_.DirIdentity(parent) != identity) return nullptr;
      return std::make_unique<ScriptedDirectory>(host_, parent);
    }

    void TakeAppendTurn() override { host_.steps.emplace_back("turn"); }
    void EndAppendTurn() override {}

    std::unique_ptr<OpenFile> OpenForAppend(std::string_view name, const FileIdentity& identity,
                                            HeldEntry* held, DosError& error) override {
      return OpenDescription(name, identity, held, DescriptionAccess::kAppend, error);
    }

    std::unique_ptr<OpenFile> OpenDescription(std::string_view name, const FileIdentity& identity,
                                              HeldEntry* held, DescriptionAccess access,
                                              DosError& error) override {
      host_.steps.emplace_back("open");
      const std::string path = dir_ + std::string(name);
      ScriptedFile* file = host_.Find(path);
      if (file == nullptr) {
        error = kFileNotFound;
        return nullptr;
      }
      file->opened.push_back(access);
      if ((error = file->openError) != kNoError) return nullptr;
      for (const auto& [p, f] : host_.files) {
        if (&f == file && host_.IdentityOf(p, f) != identity) {
          error = kAccessDenied;
          return nullptr;
        }
      }
      // Through the hold, the file the search saw, not whatever now has its name.
      ScriptedFile& target = held != nullptr ? static_cast<Held*>(held)->file : *file;
      if (held != nullptr) target.heldOpen = true;
      return std::make_unique<Handle>(host_, target, access);
    }

   private:
    ScriptedHost& host_;
    std::string dir_;
    FileIdentity identity_;
  };

  class Handle final : public OpenFile {
   public:
    Handle(ScriptedHost& host, ScriptedFile& f, bool append)
        : host_(host), f_(f), append_(append) {}
    Handle(ScriptedHost& host, ScriptedFile& f, DescriptionAccess access)
        : host_(host), f_(f), append_(access != DescriptionAccess::kRead), readOnly_(!append_) {}
    Transfer Read(char* buffer, std::size_t size) override {
      ++f_.readCalls;
      if (f_.readError != kNoError && pos_ >= f_.readErrorAfter) return {0, f_.readError};
      std::size_t n = pos_ < f_.bytes.size() ? std::min(size, f_.bytes.size() - pos_) : 0;
      if (f_.readError != kNoError) n = std::min(n, f_.readErrorAfter - pos_);
      f_.bytes.copy(buffer, n, pos_);
      pos_ += n;
      f_.bytesRead += n;
      return {n, kNoError};
    }
    Transfer Write(const char* data, std::size_t size) override {
      ++f_.writeCalls;
      if (readOnly_) return {0, kInvalidHandle};
      if (append_) host_.steps.emplace_back("write");
      std::size_t n = std::min(size, f_.maxWrite);
      if (f_.writeRoom != std::string::npos) {
        if (f_.writeRoom == 0) return {0, f_.fullError};
        n = std::min(n, f_.writeRoom);
        f_.writeRoom -= n;
      }
      if (append_) pos_ = f_.bytes.size();
      if (f_.bytes.size() < pos_) f_.bytes.resize(pos_);
      f_.bytes.replace(pos_, n, data, n);
      pos_ += n;
      f_.bytes += f_.othersAppend;
      f_.othersAppend.clear();
      if (n > 0) f_.modified = HostTime{999999, 0};  // a write makes the file look new
      return {n, kNoError};
    }
    DosError Size(std::uint64_t& size) override {
      size = f_.bytes.size();
      return f_.sizeError;
    }
    DosError Seek(std::uint64_t offset) override {
      if (f_.seekError != kNoError) return f_.seekError;
      pos_ = static_cast<std::size_t>(offset);
      return kNoError;
    }
    DosError Truncate(std::uint64_t size) override {
      ++f_.truncateCalls;
      f_.bytes.resize(static_cast<std::size_t>(size));
      f_.modified = HostTime{999999, 0};
      return kNoError;
    }
    DosError SetModified(const HostTime& time) override {
      if (append_) host_.steps.emplace_back("time");
      ++f_.setTimeCalls;
      if (f_.setTimeError != kNoError) return f_.setTimeError;
      f_.modified = time;
      return kNoError;
    }
    void EndExclusiveUse() override { host_.steps.emplace_back("end exclusive"); }
    DosError Flush() override {
      ++f_.flushCalls;
      return f_.flushError;
    }
    DosError Close() override {
      if (append_) host_.steps.emplace_back("close");
      f_.closed = true;
      return f_.closeError;
    }
    std::string ResolvedPath() override { return f_.resolvedPath; }

   private:
    ScriptedHost& host_;
    ScriptedFile& f_;
    bool append_;
    bool readOnly_ = false;
    std::size_t pos_ = 0;
  };
};

}  // namespace veskar::test
