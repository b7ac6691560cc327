// An open file of the POSIX host: a descriptor behind the OpenFile interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/host.h"

namespace veskar::posix {

class PosixFile final : public OpenFile {
 public:
  // Takes over `fd`. `flushWrites`: Flush makes the file system report its write errors now
  // (see ReportsWriteErrorsLate).
  explicit PosixFile(int fd, bool flushWrites = false) : fd_(fd), flushWrites_(flushWrites) {}
  ~PosixFile() override;

  // The path the file was opened by, for ResolvedPath where /proc cannot tell it.
  void SetOpenedAs(std::string path) { openedAs_ = std::move(path); }
  // The file holds a write lease, which EndExclusiveUse ends.
  void SetLeased() { leased_ = true; }

  Transfer Read(char* buffer, std::size_t size) override;
  Transfer Write(const char* data, std::size_t size) override;
  DosError Size(std::uint64_t& size) override;
  DosError Seek(std::uint64_t offset) override;
  DosError Truncate(std::uint64_t size) override;
  DosError SetModified(const HostTime& time) override;
  DosError Flush() override;
  void EndExclusiveUse() override;
  std::string ResolvedPath() override;
  DosError Close() override;

 private:
  int fd_;
  bool flushWrites_;
  bool leased_ = false;
  std::string openedAs_;
};

}  // namespace veskar::posix
