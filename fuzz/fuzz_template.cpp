// Template expansion against a plain restatement of its rules: every byte is copied, except
// that "&" and the byte after it become the fact of the code whose letter that byte is, in
// either case (or nothing for any other byte), a last lone "&" gives nothing, and the text is
// the first 255 bytes of all that. The expander must give exactly this whether the template is
// fed whole or in pieces of any size, and the template stage (the template read once and kept
// compact, then expanded) must give it too for the facts of any survey when the file arrives in
// reads of any size.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "update/template_codes.h"
#include "update/template_expander.h"
#include "update/template_file.h"

namespace {

const std::string kProgramDir = "/opt/veskar/";

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_template: %s\n", what);
    std::abort();
  }
}

// Decimal digits worked out by hand, with a leading minus for a negative number.
std::string Decimal(std::int64_t value) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) magnitude = 0 - magnitude;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits.insert(digits.begin(), '-');
  return digits;
}

std::string Fact(unsigned char byte, const veskar::SurveyResult& facts) {
  for (const veskar::TemplateCode& code : veskar::kTemplateCodes) {
    if (byte != code.letter && byte != code.letter - 'A' + 'a') continue;
    return code.text ? facts.*code.text : Decimal(facts.*code.number);
  }
  return "";
}

struct Expected {
  std::string text;
  bool endsInLoneCode = false;
};

Expected Reference(const std::string& bytes, const veskar::SurveyResult& facts) {
  Expected expected;
  std::string all;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != veskar::kCodeCharacter) {
      all += bytes[i++];
    } else if (i + 1 == bytes.size()) {
      expected.endsInLoneCode = true;
      ++i;
    } else {
      all += Fact(static_cast<unsigned char>(bytes[i + 1]), facts);
      i += 2;
    }
  }
  expected.text = all.substr(0, veskar::kMaxExpandedLength);
  return expected;
}

// A template held in memory, handed out in reads of the sizes the fuzzer chose.
class MemoryFile final : public veskar::OpenFile {
 public:
  MemoryFile(const std::string& bytes, std::vector<std::size_t> reads)
      : bytes_(bytes), reads_(std::move(reads)) {}
  veskar::Result<std::size_t> Read(char* buffer, std::size_t size) override {
    std::size_t n = bytes_.size() - position_;
    if (next_ < reads_.size()) n = std::min(n, std::max<std::size_t>(reads_[next_++], 1));
    n = std::min(n, size);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  veskar::Result<std::size_t> Write(const char*, std::size_t) override {
    return veskar::Result<std::size_t>::Failure(veskar::kAccessDenied);
  }
  veskar::Result<std::uint64_t> Size() override { return std::uint64_t{bytes_.size()}; }
  veskar::DosError Seek(std::uint64_t) override { return veskar::kNoError; }
  veskar::DosError Truncate(std::uint64_t) override { return veskar::kAccessDenied; }
  veskar::DosError SetModified(const veskar::HostTime&) override { return veskar::kAccessDenied; }
  veskar::DosError CanSetModified() override { return veskar::kAccessDenied; }
  veskar::DosError Flush() override { return veskar::kAccessDenied; }
  veskar::DosError Close() override { return veskar::kNoError; }
  std::string ResolvedPath() override { return {}; }

 private:
  const std::string& bytes_;
  std::vector<std::size_t> reads_;
  std::size_t next_ = 0;
  std::size_t position_ = 0;
};

// A host that has the template and nothing else.
class MemoryHost final : public veskar::Host {
 public:
  MemoryHost(const std::string& bytes, std::vector<std::size_t> reads)
      : bytes_(bytes), reads_(std::move(reads)) {}
  const veskar::Conventions& conventions() const override { return conventions_; }
  std::string ProgramPath() override { return kProgramDir + std::string("veskar"); }
  veskar::Result<std::unique_ptr<veskar::Directory>> OpenDirectory(const std::string&) override {
    return veskar::Result<std::unique_ptr<veskar::Directory>>::Absent();
  }
  std::size_t DirectoryLimit() override { return 0; }
  veskar::Result<std::unique_ptr<veskar::OpenFile>> OpenExisting(const std::string& path) override {
    Check(path == kProgramDir + std::string(veskar::kTemplateFileName),
          "the template is looked for elsewhere");
    return std::unique_ptr<veskar::OpenFile>(std::make_unique<MemoryFile>(bytes_, reads_));
  }
  std::unique_ptr<veskar::DirectoryLock> LockDirectory(const veskar::Directory&, veskar::LockKind,
                                                       int) override {
    return nullptr;
  }
  bool LocksBetweenRuns() override { return false; }
  veskar::FileStamp LocalStamp(const veskar::HostTime&) override { return 0; }
  void ConsoleLine(std::string_view, veskar::ConsoleColour) override {}
  veskar::DosError StandardOutput(std::string_view) override { return veskar::kNoError; }
  void StandardError(std::string_view) override {}
  int ErrorTerminalColumns() override { return 0; }
  bool OutputIsTerminal() override { return false; }
  void Wait(int) override {}
  std::int64_t Milliseconds() override { return 0; }
  void HoldSignals() override {}
  void ReleaseSignals() override {}

 private:
  veskar::Conventions conventions_{{"--help"}, "\n", "veskar(1)", '/', "/"};
  const std::string& bytes_;
  std::vector<std::size_t> reads_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  veskar::SurveyResult facts;
  facts.fileCount = input.ConsumeIntegral<std::int64_t>();
  facts.infoDate = input.ConsumeRandomLengthString(300);
  facts.descDate = input.ConsumeRandomLengthString(300);
  facts.oldestDate = input.ConsumeRandomLengthString(300);
  facts.newestDate = input.ConsumeRandomLengthString(300);
  const std::string bytes = input.ConsumeRandomLengthString(1 << 16);
  std::vector<std::size_t> pieces;
  while (input.remaining_bytes() > 0 && pieces.size() < 64) {
    pieces.push_back(input.ConsumeIntegralInRange<std::size_t>(0, bytes.size()));
  }

  const Expected expected = Reference(bytes, facts);

  // Whole.
  Check(veskar::ExpandTemplateText(bytes, facts) == expected.text, "whole expansion differs");

  // In pieces, the text never growing past its cap on the way.
  veskar::TemplateExpander expander(facts);
  std::size_t at = 0;
  for (std::size_t piece : pieces) {
    piece = std::min(piece, bytes.size() - at);
    expander.Feed(std::string_view(bytes).substr(at, piece));
    at += piece;
    Check(expander.Text().size() <= veskar::kMaxExpandedLength, "text longer than its cap");
    Check(expander.Text() == Reference(bytes.substr(0, at), facts).text,
          "piecewise text differs from the expansion of the bytes so far");
  }
  expander.Feed(std::string_view(bytes).substr(at));
  Check(expander.Text() == expected.text, "piecewise expansion differs");
  Check(expander.AwaitingCode() == expected.endsInLoneCode, "lone final code misjudged");

  // The whole stage, reading the file in chunks of the chosen sizes, and the template it keeps
  // expanded for facts as a survey gives them: every text at least one byte long.
  MemoryHost host(bytes, pieces);
  const veskar::Result<std::string, veskar::RunError> read =
      veskar::ReadTemplate(host, veskar::TemplatePath(kProgramDir, {})).bytes;
  if (bytes.empty() || expected.endsInLoneCode) {
    Check(read.failed() && read.error().number == veskar::kReadPastEnd,
          "read past the end not 100");
    Check(read.error().site == (bytes.empty() ? veskar::ErrorSite::kTemplateRead
                                              : veskar::ErrorSite::kTemplateReadCode),
          "read past the end at the wrong site");
  } else {
    Check(read.ok() && read->size() <= 2 * veskar::kMaxExpandedLength,
          "compact template missing or too long");
    veskar::SurveyResult surveyed = facts;
    for (std::string* text :
         {&surveyed.infoDate, &surveyed.descDate, &surveyed.oldestDate, &surveyed.newestDate}) {
      if (text->empty()) *text = "0";
    }
    Check(veskar::ExpandTemplateText(*read, surveyed) == Reference(bytes, surveyed).text,
          "stage expansion differs");
  }
  // The check's read: every byte, in the file's order, whatever the pieces.
  const veskar::TemplateRead whole =
      veskar::ReadWholeTemplate(host, veskar::TemplatePath(kProgramDir, {}));
  Check(whole.bytes.ok() && *whole.bytes == bytes, "the check's read differs from the file");
  return 0;
}
