/*
 * Expands templates, or shortens them to what can still affect a 255-byte text. Both classes take
 * pieces of any size and carry a flag over when a piece ends between a "&" and its letter.
 * Scanning goes on after the limit is reached, so that flag is right at the template's end.
 */
#include "update/template_expander.h"

#include "update/template_codes.h"

namespace veskar {

std::string CodeReplacement(char code, const SurveyResult& facts) {
  const TemplateCode* found = FindTemplateCode(code);
  return found == nullptr ? std::string() : CodeFact(*found, facts);
}

void TemplateExpander::Append(std::string_view bytes) {
  // Append is the only place where text_ grows, so its size never passes the limit and this cannot
  // wrap below zero.
  const std::size_t room = kMaxExpandedLength - text_.size();
  text_.append(bytes.substr(0, room));
}

void TemplateExpander::Feed(std::string_view bytes) {
  std::size_t i = 0;
  if (awaitingCode_ && !bytes.empty()) {
    awaitingCode_ = false;
    Append(CodeReplacement(bytes[0], facts_));
    i = 1;
  }
  while (i < bytes.size()) {
    // Copy the run of plain bytes up to the next code in one piece.
    const std::size_t amp = bytes.find(kCodeCharacter, i);
    const std::size_t end = amp == std::string_view::npos ? bytes.size() : amp;
    if (text_.size() < kMaxExpandedLength) Append(bytes.substr(i, end - i));
    if (amp == std::string_view::npos) return;
    if (amp + 1 == bytes.size()) {
      awaitingCode_ = true;
      return;
    }
    if (text_.size() < kMaxExpandedLength) Append(CodeReplacement(bytes[amp + 1], facts_));
    i = amp + 2;
  }
}

void CompactTemplate::Keep(std::string_view piece, std::size_t units) {
  if (units_ >= kMaxExpandedLength) return;
  // A code comes as two bytes but one unit, so it is never cut in half. With 250 units kept, ten
  // plain bytes are cut to five.
  if (units == piece.size()) {  // plain bytes: as many as can still reach the text
    piece = piece.substr(0, kMaxExpandedLength - units_);
    units = piece.size();
  }
  bytes_.append(piece);
  units_ += units;
}

void CompactTemplate::Feed(std::string_view bytes) {
  std::size_t i = 0;
  if (awaitingCode_ && !bytes.empty()) {
    awaitingCode_ = false;
    // The "&" came with an earlier piece, so the code is put together again here; a byte that is
    // no code letter is skipped along with it.
    if (FindTemplateCode(bytes[0]) != nullptr) Keep(std::string{kCodeCharacter, bytes[0]}, 1);
    i = 1;
  }
  while (i < bytes.size()) {
    const std::size_t amp = bytes.find(kCodeCharacter, i);
    const std::size_t end = amp == std::string_view::npos ? bytes.size() : amp;
    Keep(bytes.substr(i, end - i), end - i);
    if (amp == std::string_view::npos) return;
    if (amp + 1 == bytes.size()) {
      awaitingCode_ = true;
      return;
    }
    if (FindTemplateCode(bytes[amp + 1]) != nullptr) Keep(bytes.substr(amp, 2), 1);
    i = amp + 2;
  }
}

std::string ExpandTemplateText(std::string_view templateBytes, const SurveyResult& facts) {
  TemplateExpander expander(facts);
  expander.Feed(templateBytes);
  return expander.Text();
}

}  // namespace veskar
