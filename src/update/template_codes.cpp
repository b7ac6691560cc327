/*
 * Finds the table row for a code letter in either case and writes out its fact, relying on a
 * compile-time check that each row has its own letter and one fact.
 */
#include "update/template_codes.h"

#include "platform/ascii_case.h"

namespace veskar {

namespace {

// Every row a distinct upper-case letter with exactly one fact.
constexpr bool RowsAreSound() {
  for (std::size_t i = 0; i < kTemplateCodes.size(); ++i) {
    const TemplateCode& code = kTemplateCodes[i];
    if (code.letter < 'A' || code.letter > 'Z') return false;
    // Equal results mean both facts are set or neither is; CodeFact tests only the text pointer
    // and would otherwise use a null number.
    if ((code.text == nullptr) == (code.number == nullptr)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kTemplateCodes[j].letter == code.letter) return false;
    }
  }
  return true;
}
static_assert(RowsAreSound(), "each template code needs its own letter and one fact");

}  // namespace

const TemplateCode* FindTemplateCode(char byte) {
  for (const TemplateCode& code : kTemplateCodes) {
    if (FoldAsciiCase(byte) == FoldAsciiCase(code.letter)) return &code;
  }
  return nullptr;
}

std::string CodeFact(const TemplateCode& code, const SurveyResult& facts) {
  if (code.text != nullptr) return facts.*code.text;
  return std::to_string(facts.*code.number);
}

}  // namespace veskar
