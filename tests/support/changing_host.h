// A host that passes every service to the native one and makes one change just before the
// append takes its turn and opens the description file, or just before its first write: for changes
// to a real area between two steps of a real run, where no outside process could be timed to make
// them. A walk over a collection may be changed too, as it opens a subdirectory (onSubdirectory).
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
  int heldLimit = -1;

  std::string ProgramPath() override { return programPath_; }
  std::unique_ptr<Directory> OpenDirectory(const std::string& dir, DosError& error) override {
    std::unique_ptr<Directory> held = real_.OpenDirectory(dir, error);
    if (!held) return nullptr;
    return std::make_unique<ChangingDirectory>(*this, std::move(held));
  }
  std::unique_ptr<OpenFile> OpenExisting(const std::string& path, DosError& error) override {
    return real_.OpenExisting(path, error);
  }
  void ConsoleLine(std::string_view text, ConsoleColour) override { console.emplace_back(text); }
  DosError StandardOutput(std::string_view text) override {
    output += text;
    return kNoError;
  }
  void StandardError(std::string_view text) override { output += text; }
  void Wait(int) override {}
  int ErrorTerminalColumns() override { return 0; }
  std::int64_t Milliseconds() override { return real_.Milliseconds(); }
  std::size_t HeldDirectoryLimit() override {
    return heldLimit < 0 ? real_.HeldDirectoryLimit() : static_cast<std::size_t>(heldLimit);
  }
  void HoldSignals() override { real_.HoldSignals(); }
  void ReleaseSignals() override { real_.ReleaseSignals(); }

 private:
  void Change(When now) {
    if (now != when_ || !change_) return;
    change_();
    change_ = nullptr;
  }

  class ChangingFile final : public OpenFile {
   public:
    ChangingFile(ChangingHost& host, std::unique_ptr<OpenFile> real)
        : host_(host), real_(std::move(real)) {}
    Transfer Read(char* buffer, std::size_t size) override { return real_->Read(buffer, size); }
    Transfer Write(const char* data, std::size_t size) override {
      host_.Change(When::kBeforeWrite);
      return real_->Write(data, size);
    }
    DosError Size(std::uint64_t& size) override { return real_->Size(size); }
    DosError Seek(std::uint64_t offset) override { return real_->Seek(offset); }
    DosError Truncate(std::uint64_t size) override { return real_->Truncate(size); }
    DosError SetModified(const HostTime& time) override { return real_->SetModified(time); }
    DosError Flush() override { return real_->Flush(); }
    void EndExclusiveUse() override { real_->EndExclusiveUse(); }
    DosError Close() override { return real_->Close(); }

   private:
    ChangingHost& host_;
    std::unique_ptr<OpenFile> real_;
  };

  class ChangingDirectory final : public Directory {
   public:
    ChangingDirectory(ChangingHost& host, std::unique_ptr<Directory> real)
        : host_(host), real_(std::move(real)) {}
    DosError ForEachOrdinaryFile(FileVisitor& visitor) override {
      return real_->ForEachOrdinaryFile(visitor);
    }
    DosError ForEachSubdirectory(FileVisitor& visitor) override {
      return real_->ForEachSubdirectory(visitor);
    }
    FileIdentity Identity() const override { return real_->Identity(); }
    std::unique_ptr<Directory> OpenSubdirectory(std::string_view name, const FileIdentity& identity,
                                                DosError& error) override {
      if (host_.onSubdirectory) host_.onSubdirectory(name);
      return Changing(real_->OpenSubdirectory(name, identity, error));
    }
    std::unique_ptr<Directory> OpenParent(const FileIdentity& identity, DosError& error) override {
      return Changing(real_->OpenParent(identity, error));
    }
    // Before the turn too: a change that is another run of ours must not wait for this one.
    void TakeAppendTurn() override {
      host_.Change(When::kBeforeOpen);
      real_->TakeAppendTurn();
    }
    void EndAppendTurn() override { real_->EndAppendTurn(); }
    std::unique_ptr<OpenFile> OpenForAppend(std::string_view name, const FileIdentity& identity,
                                            HeldEntry* held, DosError& error) override {
      host_.Change(When::kBeforeOpen);
      std::unique_ptr<OpenFile> file = real_->OpenForAppend(name, identity, held, error);
      if (!file) return nullptr;
      return std::make_unique<ChangingFile>(host_, std::move(file));
    }
    std::unique_ptr<OpenFile> OpenDescription(std::string_view name, const FileIdentity& identity,
                                              HeldEntry* held, DescriptionAccess access,
                                              DosError& error) override {
      host_.Change(When::kBeforeOpen);
      std::unique_ptr<OpenFile> file = real_->OpenDescription(name, identity, held, access, error);
      if (!file) return nullptr;
      return std::make_unique<ChangingFile>(host_, std::move(file));
    }

   private:
    std::unique_ptr<Directory> Changing(std::unique_ptr<Directory> dir) {
      if (!dir) return nullptr;
      return std::make_unique<ChangingDirectory>(host_, std::move(dir));
    }

    ChangingHost& host_;
    std::unique_ptr<Directory> real_;
  };

  Host& real_;
  std::string programPath_;
  When when_;
  std::function<void()> change_;
};

}  // namespace veskar::test
