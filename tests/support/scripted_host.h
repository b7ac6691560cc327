// An in-memory host whose files fail on cue: for faults no real machine makes on demand
// (EIO on a read, a failing close, a write that stores only part of its bytes, a write error
// that shows only at the flush, another writer appending at the same moment, a listing that
// stops part way), whose directories change on cue while a walk goes through them, and whose
// local time is any zone a test gives it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/host.h"
#include "support/conventions.h"

namespace veskar::test {

// Days from 1970-01-01 to the civil date `year`-`month`-`day` (proleptic Gregorian).
constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The time `year`-`month`-`day` `hour`:`minute`:`second` UTC.
constexpr HostTime Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return HostTime{
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
          hour * 3600 + minute * 60 + second,
      0};
}

// The stamp of a local time given as seconds since 1970-01-01 00:00:00 (local), as a host
// gives it: seconds floored to the two-second step, clamped to 1980 to 2107.
inline FileStamp StampOfLocalSeconds(std::int64_t local) {
  constexpr std::int64_t kFirst = DaysFromCivil(1980, 1, 1) * 86400;
  constexpr std::int64_t kPast = DaysFromCivil(2108, 1, 1) * 86400;
  if (local < kFirst) return kFirstStamp;
  if (local >= kPast) return kLastStamp;
  std::int64_t days = local / 86400;
  const std::int64_t rest = local % 86400;
  days += 719468;
  const std::int64_t era = days / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  DateParts parts;
  parts.year =
      static_cast<std::uint16_t>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
  parts.month = static_cast<std::uint16_t>(month);
  parts.day = static_cast<std::uint16_t>(doy - (153 * mp + 2) / 5 + 1);
  parts.hour = static_cast<std::uint16_t>(rest / 3600);
  parts.minute = static_cast<std::uint16_t>(rest / 60 % 60);
  parts.second = static_cast<std::uint16_t>(rest % 60);
  return PackStamp(parts);
}

struct ScriptedFile {
  std::string bytes;
  HostTime modified;
  FileIdentity identity;     // {0, 0, 0}: the host gives each file one of its own
  bool viaLink = false;      // the listing reaches it through a link it may follow
  bool ownerTrusted = true;  // owned by the running user or the directory's owner
  // Faults: the error each operation fails with (0: it works).
  DosError openError = kNoError;
  DosError readError = kNoError;
  std::size_t readErrorAfter = 0;  // bytes read before the read fault
  DosError sizeError = kNoError;
  DosError seekError = kNoError;
  DosError flushError = kNoError;
  int flushErrors = -1;  // how many flushes fail with it (-1: every one)
  DosError truncateError = kNoError;
  DosError writeError = kNoError;   // what every write fails with...
  std::size_t writeErrorAfter = 0;  // ...once this many bytes have been written to it
  DosError closeError = kNoError;
  DosError setTimeError = kNoError;  // what setting its time fails with (not its owner's run)
  std::string resolvedPath;  // what the open file says its path is (empty: the host cannot tell)
  std::size_t writeRoom = std::string::npos;  // bytes the disk takes before it is full (a cut
                                              // gives back what it frees)
  DosError fullError = kDiskFull;             // what a write fails with once full
  std::size_t maxWrite = std::string::npos;   // bytes one write request stores at most
  std::string othersAppend;                   // another writer's bytes, landing after our first
                                              // write...
  std::string othersAppendAfterRead;          // ...or after our first read
  bool openedThroughHandle = false;  // the append opened it through the listing's handle on it
  // Seen: what the stages did.
  int writeCalls = 0;
  int flushCalls = 0;
  int truncateCalls = 0;
  int setTimeCalls = 0;
  int timeAsked = 0;  // asked whether its time could be set (CanSetModified)
  int readCalls = 0;
  std::size_t bytesRead = 0;
  std::size_t bytesWritten = 0;
  std::vector<DescriptionAccess> opened;  // each open of it as a description, in turn
  bool closed = false;
};

// A directory, where the test needs one without files in it or with something of its own. Any
// directory that holds a file is there too, with an identity of its own.
struct ScriptedDir {
  FileIdentity identity;          // {0, 0, 0}: the host gives it one of its own
  bool link = false;              // the entry is a symbolic link to a directory, not one itself
  DosError openError = kNoError;  // opening it fails with this
  DosError listError = kNoError;  // its listing stops with this...
  std::size_t listErrorAfter = std::string::npos;  // ...after this many files (npos: all seen)
  std::function<void()> onOpen;                    // called once it is opened, the first time
  int opens = 0;
};

class ScriptedHost final : public Host {
 public:
  Conventions hostConventions = PosixConventions();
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
  bool outputTerminal = false;    // standard output is a terminal
  std::int64_t milliseconds = 0;  // the clock
  std::int64_t tick = 0;          // what each look at the clock adds to it
  std::size_t directoryLimit = 8;
  int liveDirectories = 0;  // directories open now, and the most that were at once
  int mostLiveDirectories = 0;
  int liveHandles = 0;    // the listings' handles on entries still open
  int templateOpens = 0;  // files opened for reading (the template)
  // Whether the run's locks can be had (else each lock goes on without one), and how often the run
  // asked.
  bool lockPlace = true;
  int lockPlaceQuestions = 0;
  // The local time zone: the offset from UTC, in seconds, at a time (UTC unless a test sets it).
  std::function<std::int64_t(const HostTime&)> utcOffset;
  int localStampCalls = 0;
  // The steps of the run around the directory and the description, in their order: "lock
  // exclusive", "list", "hold", "open", "time", "size", "seek", "write", "flush", "time", "close",
  // "release", "unlock exclusive" for an append, with "read" and "truncate" where a run reads or
  // cuts (the file's own steps only for a description opened for appending); "lock shared",
  // "list", "unlock shared" for a run that writes nothing.
  std::vector<std::string> steps;

  const Conventions& conventions() const override { return hostConventions; }
  std::string ProgramPath() override { return programPath; }

  Result<std::unique_ptr<Directory>> OpenDirectory(const std::string& dir) override {
    if (!IsDirectory(dir)) return Result<std::unique_ptr<Directory>>::Absent();
    if (const auto d = dirs.find(dir); d != dirs.end() && d->second.openError != kNoError) {
      return Result<std::unique_ptr<Directory>>::Failure(d->second.openError);
    }
    return std::unique_ptr<Directory>(std::make_unique<ScriptedDirectory>(*this, dir));
  }

  std::size_t DirectoryLimit() override { return directoryLimit; }

  Result<std::unique_ptr<OpenFile>> OpenExisting(const std::string& path) override {
    ScriptedFile* file = Find(path);
    ++templateOpens;
    if (file == nullptr) return Result<std::unique_ptr<OpenFile>>::Failure(kFileNotFound);
    if (file->openError != kNoError) {
      return Result<std::unique_ptr<OpenFile>>::Failure(file->openError);
    }
    return std::unique_ptr<OpenFile>(
        std::make_unique<Handle>(*this, *file, DescriptionAccess::kRead));
  }

  std::unique_ptr<DirectoryLock> LockDirectory(const Directory&, LockKind kind, int) override {
    const std::string name = kind == LockKind::kShared ? "shared" : "exclusive";
    steps.push_back("lock " + name);
    if (!lockPlace) return nullptr;
    return std::make_unique<ScriptedLock>(*this, name);
  }

  bool LocksBetweenRuns() override {
    ++lockPlaceQuestions;
    return lockPlace;
  }

  FileStamp LocalStamp(const HostTime& time) override {
    ++localStampCalls;
    return StampOfLocalSeconds(time.seconds + (utcOffset ? utcOffset(time) : 0));
  }

  void ConsoleLine(std::string_view text, ConsoleColour) override { console.emplace_back(text); }
  DosError StandardOutput(std::string_view text) override {
    if (outputError != kNoError) return outputError;
    output += text;
    return kNoError;
  }
  void StandardError(std::string_view text) override { error += text; }
  bool OutputIsTerminal() override { return outputTerminal; }
  int ErrorTerminalColumns() override { return columns; }
  void Wait(int ms) override { waitedMs += ms; }
  std::int64_t Milliseconds() override { return milliseconds += tick; }
  void HoldSignals() override {
    ++holds;
    steps.emplace_back("hold");
  }
  void ReleaseSignals() override {
    ++releases;
    steps.emplace_back("release");
  }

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

 private:
  ScriptedFile* Find(const std::string& path) {
    if (auto exact = files.find(path); exact != files.end()) return &exact->second;
    for (auto& [name, file] : files) {
      if (EqualIgnoringAsciiCase(name, path)) return &file;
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

  class ScriptedLock final : public DirectoryLock {
   public:
    ScriptedLock(ScriptedHost& host, std::string kind) : host_(host), kind_(std::move(kind)) {}
    ~ScriptedLock() override { host_.steps.push_back("unlock " + kind_); }

   private:
    ScriptedHost& host_;
    std::string kind_;
  };

  // What a listing's handle on a file holds: the file itself, whatever its name leads to later.
  struct Token {
    ScriptedHost* host;
    ScriptedFile* file;
  };

  std::shared_ptr<const EntryHandle> HandleOn(ScriptedFile& file) {
    ++liveHandles;
    auto* token = new Token{this, &file};
    return std::make_shared<const EntryHandle>(reinterpret_cast<EntryHandle::Native>(token),
                                               [](EntryHandle::Native native) {
                                                 auto* closed = reinterpret_cast<Token*>(native);
                                                 --closed->host->liveHandles;
                                                 delete closed;
                                               });
  }

  class ScriptedDirectory final : public Directory {
   public:
    ScriptedDirectory(ScriptedHost& host, std::string dir)
        : host_(host), dir_(std::move(dir)), identity_(host.DirIdentity(dir_)) {
      host_.mostLiveDirectories = std::max(host_.mostLiveDirectories, ++host_.liveDirectories);
    }
    ~ScriptedDirectory() override { --host_.liveDirectories; }

    DosError List(FileVisitor& visitor) override {
      host_.steps.emplace_back("list");
      const auto self = host_.dirs.find(dir_);
      const ScriptedDir none;
      const ScriptedDir& scripted = self == host_.dirs.end() ? none : self->second;
      std::size_t listed = 0;
      for (auto& [path, file] : host_.files) {
        if (path.rfind(dir_, 0) != 0 || path.find('/', dir_.size()) != std::string::npos) continue;
        if (listed++ == scripted.listErrorAfter) return scripted.listError;
        const std::string_view name = std::string_view(path).substr(dir_.size());
        visitor.Visit(FoundFile{name, file.modified, host_.IdentityOf(path, file), file.viaLink,
                                file.ownerTrusted,
                                visitor.KeepsHandle(name) ? host_.HandleOn(file) : nullptr});
      }
      if (visitor.WantsDirectories()) {
        for (const std::string& name : Subdirectories()) {
          visitor.VisitDirectory(FoundDirectory{name, host_.DirIdentity(dir_ + name + "/")});
        }
      }
      return scripted.listError;
    }

    FileIdentity Identity() const override { return identity_; }

    Result<std::unique_ptr<Directory>> OpenSubdirectory(const Entry& entry) override {
      const std::string path = dir_ + entry.name + "/";
      if (!host_.IsDirectory(path) || host_.DirIdentity(path) != entry.identity) {
        return Result<std::unique_ptr<Directory>>::Absent();
      }
      ScriptedDir& dir = host_.dirs[path];
      if (dir.openError != kNoError)
        return Result<std::unique_ptr<Directory>>::Failure(dir.openError);
      auto opened = std::make_unique<ScriptedDirectory>(host_, path);
      if (dir.opens++ == 0 && dir.onOpen) dir.onOpen();
      return std::unique_ptr<Directory>(std::move(opened));
    }

    Result<std::unique_ptr<OpenFile>> OpenDescription(const Entry& entry,
                                                      DescriptionAccess access) override {
      using Opened = Result<std::unique_ptr<OpenFile>>;
      host_.steps.emplace_back("open");
      ScriptedFile* file = host_.Find(dir_ + entry.name);
      if (file == nullptr) return Opened::Failure(kFileNotFound);
      file->opened.push_back(access);
      if (file->openError != kNoError) return Opened::Failure(file->openError);
      for (const auto& [p, f] : host_.files) {
        if (&f == file && host_.IdentityOf(p, f) != entry.identity) {
          return Opened::Failure(kAccessDenied);
        }
      }
      // Through the handle, the file the listing saw, not whatever now has its name.
      ScriptedFile& target =
          entry.handle ? *reinterpret_cast<Token*>(entry.handle->native())->file : *file;
      if (entry.handle) target.openedThroughHandle = true;
      return std::unique_ptr<OpenFile>(std::make_unique<Handle>(host_, target, access));
    }

   private:
    // The names of the subdirectories, in the order of their names: hidden ones and links to
    // directories are none.
    std::set<std::string> Subdirectories() const {
      std::set<std::string> names;
      const auto child = [&](const std::string& path) {
        if (path.size() <= dir_.size() || path.rfind(dir_, 0) != 0) return;
        const std::size_t slash = path.find('/', dir_.size());
        if (slash != std::string::npos) names.insert(path.substr(dir_.size(), slash - dir_.size()));
      };
      for (const auto& entry : host_.files) child(entry.first);
      for (const auto& entry : host_.dirs) child(entry.first);
      std::erase_if(names, [&](const std::string& name) {
        return name[0] == '.' || !host_.IsDirectory(dir_ + name + "/");
      });
      return names;
    }

    ScriptedHost& host_;
    std::string dir_;
    FileIdentity identity_;
  };

  class Handle final : public OpenFile {
   public:
    Handle(ScriptedHost& host, ScriptedFile& f, DescriptionAccess access)
        : host_(host), f_(f), append_(access != DescriptionAccess::kRead) {}
    Result<std::size_t> Read(char* buffer, std::size_t size) override {
      ++f_.readCalls;
      if (append_) host_.steps.emplace_back("read");
      if (f_.readError != kNoError && pos_ >= f_.readErrorAfter) {
        return Result<std::size_t>::Failure(f_.readError);
      }
      std::size_t n = pos_ < f_.bytes.size() ? std::min(size, f_.bytes.size() - pos_) : 0;
      if (f_.readError != kNoError) n = std::min(n, f_.readErrorAfter - pos_);
      f_.bytes.copy(buffer, n, pos_);
      pos_ += n;
      f_.bytesRead += n;
      f_.bytes += f_.othersAppendAfterRead;
      f_.othersAppendAfterRead.clear();
      return n;
    }
    Result<std::size_t> Write(const char* data, std::size_t size) override {
      ++f_.writeCalls;
      if (!append_) return Result<std::size_t>::Failure(kInvalidHandle);
      host_.steps.emplace_back("write");
      std::size_t n = std::min(size, f_.maxWrite);
      if (f_.writeError != kNoError) {
        if (f_.bytesWritten >= f_.writeErrorAfter)
          return Result<std::size_t>::Failure(f_.writeError);
        n = std::min(n, f_.writeErrorAfter - f_.bytesWritten);
      }
      if (f_.writeRoom != std::string::npos) {
        if (f_.writeRoom == 0) return Result<std::size_t>::Failure(f_.fullError);
        n = std::min(n, f_.writeRoom);
        f_.writeRoom -= n;
      }
      pos_ = f_.bytes.size();
      f_.bytes.replace(pos_, n, data, n);
      pos_ += n;
      f_.bytesWritten += n;
      f_.bytes += f_.othersAppend;
      f_.othersAppend.clear();
      if (n > 0) f_.modified = HostTime{999999, 0};  // a write makes the file look new
      return n;
    }
    Result<std::uint64_t> Size() override {
      if (append_) host_.steps.emplace_back("size");
      if (f_.sizeError != kNoError) return Result<std::uint64_t>::Failure(f_.sizeError);
      return std::uint64_t{f_.bytes.size()};
    }
    DosError Seek(std::uint64_t offset) override {
      if (append_) host_.steps.emplace_back("seek");
      if (f_.seekError != kNoError) return f_.seekError;
      pos_ = static_cast<std::size_t>(offset);
      return kNoError;
    }
    DosError Truncate(std::uint64_t size) override {
      ++f_.truncateCalls;
      if (append_) host_.steps.emplace_back("truncate");
      if (f_.truncateError != kNoError) return f_.truncateError;
      if (f_.writeRoom != std::string::npos && size < f_.bytes.size()) {
        f_.writeRoom += f_.bytes.size() - static_cast<std::size_t>(size);
      }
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
    // What setting its time would fail with, the file left alone.
    DosError CanSetModified() override {
      ++f_.timeAsked;
      return f_.setTimeError;
    }
    DosError Flush() override {
      if (append_) host_.steps.emplace_back("flush");
      ++f_.flushCalls;
      if (f_.flushErrors == 0) return kNoError;
      if (f_.flushErrors > 0) --f_.flushErrors;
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
