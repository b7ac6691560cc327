// A host that passes every service to the native one and makes one change just before the
// append opens the description file (the run holds the area's lock by then), or just before its
// first write: for changes to a real area between two steps of a real run, where no outside
// process could be timed to make them. A walk over a collection may be changed too, as it opens a
// subdirectory (onSubdirectory).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"

namespace veskar::test {

enum class When { kBeforeOpen, kBeforeWrite };

class ChangingHost final : public Host {
 public:
  ChangingHost(std::string programPath, When when, std::function<void()> change)
      : real_(NativeHost()),
        programPath_(std::move(programPath)),
        when_(when),
        change_(std::move(change)) {}

  std::string output;
  std::vector<std::string> console;
  // Called with the name of each subdirectory a walk is about to open.
  std::function<void(std::string_view name)> onSubdirectory;
  // How many directories a walk may hold besides two; negative: as many as the native host says.
  int directoryLimit = -1;

  const Conventions& conventions() const override { return real_.conventions(); }
  std::string ProgramPath() override { return programPath_; }
  Result<std::unique_ptr<Directory>> OpenDirectory(const std::string& dir) override {
    return Changing(real_.OpenDirectory(dir));
  }
  std::size_t DirectoryLimit() override {
    return directoryLimit < 0 ? real_.DirectoryLimit() : static_cast<std::size_t>(directoryLimit);
  }
  Result<std::unique_ptr<OpenFile>> OpenExisting(const std::string& path) override {
    return real_.OpenExisting(path);
  }
  // The directory is this host's own, which the native host takes by its interface alone.
  std::unique_ptr<DirectoryLock> LockDirectory(const Directory& dir, LockKind kind,
                                               int patienceMs) override {
    return real_.LockDirectory(dir, kind, patienceMs);
  }
  bool LocksBetweenRuns() override { return real_.LocksBetweenRuns(); }
  FileStamp LocalStamp(const HostTime& time) override { return real_.LocalStamp(time); }
  void ConsoleLine(std::string_view text, ConsoleColour) override { console.emplace_back(text); }
  DosError StandardOutput(std::string_view text) override {
    output += text;
    return kNoError;
  }
  void StandardError(std::string_view text) override { output += text; }
  bool OutputIsTerminal() override { return false; }
  int ErrorTerminalColumns() override { return 0; }
  void Wait(int) override {}
  std::int64_t Milliseconds() override { return real_.Milliseconds(); }
  void HoldSignals() override { real_.HoldSignals(); }
  void ReleaseSignals() override { real_.ReleaseSignals(); }

 private:
  void Change(When now) {
    if (now != when_ || !change_) return;
    change_();
    change_ = nullptr;
  }

  Result<std::unique_ptr<Directory>> Changing(Result<std::unique_ptr<Directory>> dir) {
    if (!dir.ok()) return dir;
    return std::unique_ptr<Directory>(std::make_unique<ChangingDirectory>(*this, std::move(*dir)));
  }

  class ChangingFile final : public OpenFile {
   public:
    ChangingFile(ChangingHost& host, std::unique_ptr<OpenFile> real)
        : host_(host), real_(std::move(real)) {}
    Result<std::size_t> Read(char* buffer, std::size_t size) override {
      return real_->Read(buffer, size);
    }
    Result<std::size_t> Write(const char* data, std::size_t size) override {
      host_.Change(When::kBeforeWrite);
      return real_->Write(data, size);
    }
    Result<std::uint64_t> Size() override { return real_->Size(); }
    DosError Seek(std::uint64_t offset) override { return real_->Seek(offset); }
    DosError Truncate(std::uint64_t size) override { return real_->Truncate(size); }
    DosError SetModified(const HostTime& time) override { return real_->SetModified(time); }
    DosError CanSetModified() override { return real_->CanSetModified(); }
    DosError Flush() override { return real_->Flush(); }
    DosError Close() override { return real_->Close(); }
    std::string ResolvedPath() override { return real_->ResolvedPath(); }

   private:
    ChangingHost& host_;
    std::unique_ptr<OpenFile> real_;
  };

  class ChangingDirectory final : public Directory {
   public:
    ChangingDirectory(ChangingHost& host, std::unique_ptr<Directory> real)
        : host_(host), real_(std::move(real)) {}
    DosError List(FileVisitor& visitor) override { return real_->List(visitor); }
    FileIdentity Identity() const override { return real_->Identity(); }
    Result<std::unique_ptr<Directory>> OpenSubdirectory(const Entry& entry) override {
      if (host_.onSubdirectory) host_.onSubdirectory(entry.name);
      return host_.Changing(real_->OpenSubdirectory(entry));
    }
    Result<std::unique_ptr<OpenFile>> OpenDescription(const Entry& entry,
                                                      DescriptionAccess access) override {
      host_.Change(When::kBeforeOpen);
      Result<std::unique_ptr<OpenFile>> file = real_->OpenDescription(entry, access);
      if (!file.ok()) return file;
      return std::unique_ptr<OpenFile>(std::make_unique<ChangingFile>(host_, std::move(*file)));
    }

   private:
    ChangingHost& host_;
    std::unique_ptr<Directory> real_;
  };

  Host& real_;
  std::string programPath_;
  When when_;
  std::function<void()> change_;
};

}  // namespace veskar::test
