// An open file of the Windows host: one handle, closed with the object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host.h"
#include "platform/windows/win32.h"

namespace veskar::windows {

class WindowsFile final : public OpenFile {
 public:
  // `appending`: every write lands at the end of the file as it is then. `flushWrites`: on a
  // volume that may report write errors only when the data is flushed.
  explicit WindowsFile(HANDLE handle, bool appending = false, bool flushWrites = false)
      : handle_(handle), appending_(appending), flushWrites_(flushWrites) {}
  ~WindowsFile() override;

  Transfer Read(char* buffer, std::size_t size) override;
  Transfer Write(const char* data, std::size_t size) override;
  DosError Size(std::uint64_t& size) override;
  DosError Seek(std::uint64_t offset) override;
  // Cuts the file at `size`, and leaves the position where it was (the handle needs
  // FILE_WRITE_DATA).
  DosError Truncate(std::uint64_t size) override;
  // The last-write time to the 100-ns step; null for the others leaves them as they are.
  DosError SetModified(const HostTime& time) override;
  DosError Flush() override;
  // The final path of the file, without the "\\?\" prefix the API gives it.
  std::string ResolvedPath() override;
  DosError Close() override;

 private:
  HANDLE handle_;
  bool appending_;
  bool flushWrites_;
};

}  // namespace veskar::windows
