#include "update/description_append.h"

#include <utility>

namespace veskar {
namespace {

// Ctrl-C is kept back from the open to the close: the text lands whole or not at all.
class BreakHold {
 public:
  explicit BreakHold(Host& host) : host_(host) { host_.HoldBreaks(); }
  ~BreakHold() { host_.ReleaseBreaks(); }
  BreakHold(const BreakHold&) = delete;
  BreakHold& operator=(const BreakHold&) = delete;

 private:
  Host& host_;
};

// Writes all of `text`, in as few requests as the host allows.
DosError WriteAll(OpenFile& file, std::string_view text) {
  while (!text.empty()) {
    const Transfer put = file.Write(text.data(), text.size());
    if (put.error != kNoError) return put.error;
    if (put.count == 0) return kDiskFull;
    text.remove_prefix(put.count);
  }
  return kNoError;
}

// The append once the description file is open (or failed to open with `error`).
std::optional<RunError> AppendToOpen(std::unique_ptr<OpenFile> file, DosError error,
                                     std::string_view text, const HostTime& descTime) {
  if (!file) return RunError{error, ErrorSite::kDescOpen};

  std::uint64_t size = 0;
  if ((error = file->Size(size)) != kNoError) return RunError{error, ErrorSite::kDescSize};
  if ((error = file->Seek(size)) != kNoError) return RunError{error, ErrorSite::kDescSeek};

  if ((error = WriteAll(*file, text)) != kNoError) {
    // Leave no half text behind: cut back what was stored, then put the time back. Should the
    // cut itself fail there is nothing more to try; the report names the write's error.
    file->Truncate(size);
    file->SetModified(descTime);
    return RunError{error, ErrorSite::kDescWrite};
  }

  // After the last write, so that nothing changes the time again; a failure here goes unnoticed.
  file->SetModified(descTime);
  if ((error = file->Close()) != kNoError) return RunError{error, ErrorSite::kDescClose};
  return std::nullopt;
}

}  // namespace

std::optional<RunError> AppendToDescription(Host& host, const std::string& targetDir,
                                            std::string_view descName, std::string_view text,
                                            const HostTime& descTime) {
  BreakHold hold(host);
  DosError error = kNoError;
  std::unique_ptr<OpenFile> file = host.OpenFound(targetDir, descName, Access::kReadWrite, error);
  return AppendToOpen(std::move(file), error, text, descTime);
}

}  // namespace veskar
