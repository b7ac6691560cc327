// Template expansion against a plain restatement of its rules: every byte is copied, except
// that "&" and the byte after it become the fact of the code whose letter that byte is, in
// either case (or nothing for any other byte), a last lone "&" gives nothing, and the text is
// the first 255 bytes of all that. The expander must give exactly this whether the template is
// fed whole or in pieces of any size, and the template stage must give it too when the file
// arrives in reads of any size.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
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
  veskar::Transfer Read(char* buffer, std::size_t size) override {
    std::size_t n = bytes_.size() - position_;
    if (next_ < reads_.size()) n = std::min(n, std::max<std::size_t>(reads_[next_++], 1));
    n = std::min(n, size);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return {n, veskar::kNoError};
  }
  veskar::Transfer Write(const char*, std::size_t) override { return {0, veskar::kAccessDenied}; }
  veskar::DosError Size(std::uint64_t& size) override {
    size = bytes_.size();
    return veskar::kNoError;
  }
  veskar::DosError Seek(std::uint64_t) override { return veskar::kNoError; }
  veskar::DosError Truncate(std::uint64_t) override { return veskar::kAccessDenied; }
  veskar::DosError SetModified(const veskar::HostTime&) override { return veskar::kAccessDenied; }
  veskar::DosError Flush() override { return veskar::kAccessDenied; }
  veskar::DosError Close() override { return veskar::kNoError; }

 private:
  const std::string& bytes_;
  std::vector<std::size_t> reads_;
  std::size_t next_ = 0;
  std::size_t position_ = 0;
};

class MemoryHost final : public veskar::Host {
 public:
  MemoryHost(const std::string& bytes, std::vector<std::size_t> reads)
      : bytes_(bytes), reads_(std::move(reads)) {}
  std::string ProgramPath() override { return kProgramDir + std::string("veskar"); }
  std::unique_ptr<veskar::Directory> OpenDirectory(const std::string&,
                                                   veskar::DosError& error) override {
    error = veskar::kPathNotFound;
    return nullptr;
  }
  std::unique_ptr<veskar::OpenFile> OpenExisting(const std::string& path,
                                                 veskar::DosError& error) override {
    Check(path == kProgramDir + std::string(veskar::kTemplateFileName),
          "the template is looked for elsewhere");
    error = veskar::kNoError;
    return std::make_unique<MemoryFile>(bytes_, reads_);
  }
  void ConsoleLine(std::string_view, veskar::ConsoleColour) override {}
  veskar::DosError StandardOutput(std::string_view) override { return veskar::kNoError; }
  void StandardError(std::string_view) override {}
  void Wait(int) override {}
  int ErrorTerminalColumns() override { return 0; }
  std::int64_t Milliseconds() override { return 0; }
  std::size_t HeldDirectoryLimit() override { return 0; }
  void HoldSignals() override {}
  void ReleaseSignals() override {}

 private:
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

  // The whole stage, reading the file in chunks of the chosen sizes.
  MemoryHost host(bytes, pieces);
  const veskar::TemplateOutcome outcome = veskar::ExpandTemplate(host, kProgramDir, facts);
  if (bytes.empty() || expected.endsInLoneCode) {
    const auto* error = std::get_if<veskar::RunError>(&outcome);
    Check(error != nullptr && error->number == veskar::kReadPastEnd, "read past the end not 100");
    Check(error->site == (bytes.empty() ? veskar::ErrorSite::kTemplateRead
                                        : veskar::ErrorSite::kTemplateReadCode),
          "read past the end at the wrong site");
  } else {
    const auto* text = std::get_if<std::string>(&outcome);
    Check(text != nullptr && *text == expected.text, "stage expansion differs");
    // Read once for many surveys: the compact form expands alike for facts of a survey, whose
    // every text is at least one byte long.
    const veskar::TemplateRead read = veskar::ReadTemplate(host, "/opt/veskar/");
    const auto* compact = std::get_if<std::string>(&read);
    Check(compact != nullptr && compact->size() <= 2 * veskar::kMaxExpandedLength,
          "compact template missing or too long");
    if (!facts.infoDate.empty() && !facts.descDate.empty() && !facts.oldestDate.empty() &&
        !facts.newestDate.empty()) {
      Check(veskar::ExpandTemplateText(*compact, facts) == expected.text,
            "compact template expands otherwise");
    }
  }
  return 0;
}
