// Template expansion: bytes are copied, "&" and the byte after it are replaced by a survey fact.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "survey/survey.h"

namespace veskar {

inline constexpr char kCodeCharacter = '&';
inline constexpr std::size_t kMaxExpandedLength = 255;

// The replacement for the code "&" + `code`; empty for a byte that is not a code letter.
std::string CodeReplacement(char code, const SurveyResult& facts);

// Expands a template fed in pieces of any size. The text holds at most 255 bytes; anything past
// that is dropped silently, a replacement that does not fit whole is cut.
class TemplateExpander {
 public:
  explicit TemplateExpander(const SurveyResult& facts) : facts_(facts) {}

  void Feed(std::string_view bytes);

  // True when the last byte fed was a code character still waiting for its code byte.
  bool AwaitingCode() const { return awaitingCode_; }
  const std::string& Text() const { return text_; }

 private:
  void Append(std::string_view bytes);

  const SurveyResult& facts_;
  std::string text_;
  bool awaitingCode_ = false;
};

// A template fed in pieces of any size, kept in a form that expands to the same text for every
// survey (each code's replacement being at least one byte, as every survey's is): its plain bytes
// and its codes, without the codes that are dropped, and only as far as a text of 255 bytes can
// reach. However long the template, it holds at most 255 plain bytes and codes.
class CompactTemplate {
 public:
  void Feed(std::string_view bytes);

  bool AwaitingCode() const { return awaitingCode_; }
  // The kept bytes: a template of its own.
  const std::string& Bytes() const { return bytes_; }

 private:
  void Keep(std::string_view piece, std::size_t units);

  std::string bytes_;
  std::size_t units_ = 0;  // plain bytes and codes kept: each gives at least one byte of text
  bool awaitingCode_ = false;
};

// The whole expansion of one complete template (a final lone "&" is dropped).
std::string ExpandTemplateText(std::string_view templateBytes, const SurveyResult& facts);

}  // namespace veskar
