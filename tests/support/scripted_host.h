// An in-memory host whose files fail on cue: for faults no real machine makes on demand
// (EIO on a read, a failing close, a write that stores only part of its bytes, a write error
// that shows only at the flush, another writer appending at the same moment).
#pragma once

#include <map>
#include <memory>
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
  bool closed = false;
};

class ScriptedHost final : public Host {
 public:
  std::map<std::string, ScriptedFile> files;  // by full path; the survey sees them in this order
  std::string programPath = "/prog/veskar";
  std::vector<std::string> console;
  std::string output;
  DosError outputError = kNoError;  // what every write to standard output fails with
  std::string error;                // standard error
  int waitedMs = 0;
  int holds = 0;
  int releases = 0;
  // The order of the steps that take turns, hold signals and keep others out, as the run made
  // them: "turn", "hold", "open", "write", "time", "end exclusive", "close", "release".
  std::vector<std::string> steps;

  std::string ProgramPath() override { return programPath; }

  std::unique_ptr<Directory> OpenDirectory(const std::string& dir, DosError& error) override {
    for (const auto& [path, file] : files) {
      if (path.rfind(dir, 0) == 0) {
        error = kNoError;
        return std::make_unique<ScriptedDirectory>(*this, dir);
      }
    }
    error = kPathNotFound;
    return nullptr;
  }

  std::unique_ptr<OpenFile> OpenExisting(const std::string& path, DosError& error) override {
    ScriptedFile* file = Find(path);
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
    ScriptedDirectory(ScriptedHost& host, std::string dir) : host_(host), dir_(std::move(dir)) {}

    DosError ForEachOrdinaryFile(FileVisitor& visitor) override {
      for (auto& [path, file] : host_.files) {
        if (path.rfind(dir_, 0) != 0 || path.find('/', dir_.size()) != std::string::npos) continue;
        const std::string_view name = std::string_view(path).substr(dir_.size());
        visitor.Visit(FoundFile{name, file.stamp, file.modified, host_.IdentityOf(path, file),
                                file.viaLink, file.ownerTrusted,
                                visitor.HoldsEntry(name) ? std::make_shared<Held>(file) : nullptr});
      }
      return kNoError;
    }

    void TakeAppendTurn() override { host_.steps.emplace_back("turn"); }

    std::unique_ptr<OpenFile> OpenForAppend(std::string_view name, const FileIdentity& identity,
                                            HeldEntry* held, DosError& error) override {
      host_.steps.emplace_back("open");
      const std::string path = dir_ + std::string(name);
      ScriptedFile* file = host_.Find(path);
      if (file == nullptr) {
        error = kFileNotFound;
        return nullptr;
      }
      if ((error = file->openError) != kNoError) return nullptr;
      for (const auto& [p, f] : host_.files) {
        if (&f == file && host_.IdentityOf(p, f) != identity) {
          error = kAccessDenied;
          return nullptr;
        }
      }
      // Through the hold, the file the search saw, not whatever now has its name.
      if (held != nullptr) {
        file = &static_cast<Held*>(held)->file;
        file->heldOpen = true;
      }
      return std::make_unique<Handle>(host_, *file, true);
    }

   private:
    ScriptedHost& host_;
    std::string dir_;
  };

  class Handle final : public OpenFile {
   public:
    Handle(ScriptedHost& host, ScriptedFile& f, bool append)
        : host_(host), f_(f), append_(append) {}
    Transfer Read(char* buffer, std::size_t size) override {
      if (f_.readError != kNoError && pos_ >= f_.readErrorAfter) return {0, f_.readError};
      std::size_t n = pos_ < f_.bytes.size() ? std::min(size, f_.bytes.size() - pos_) : 0;
      if (f_.readError != kNoError) n = std::min(n, f_.readErrorAfter - pos_);
      f_.bytes.copy(buffer, n, pos_);
      pos_ += n;
      return {n, kNoError};
    }
    Transfer Write(const char* data, std::size_t size) override {
      ++f_.writeCalls;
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
    std::size_t pos_ = 0;
  };
};

}  // namespace veskar::test
