/*
 * Classifies a template code by the survey member it points to and gives the width limits of that
 * form.
 */
#include "update/code_forms.h"

#include "survey/survey.h"

namespace veskar {

CodeForm FormOf(const TemplateCode& code) {
  if (code.number != nullptr) return CodeForm::kCount;
  // Only the info date can be replaced by a word, so it is told apart by its member pointer.
  return code.text == &SurveyResult::infoDate ? CodeForm::kDateOrMissing : CodeForm::kDate;
}

FormWidth WidthOf(CodeForm form) {
  constexpr std::size_t kMostSeparatorBytes = 4;
  constexpr FormWidth date{6, 7 + 2 * kMostSeparatorBytes, 9};
  static_assert(
      kMissingInfo.size() >= date.narrowestBytes && kMissingInfo.size() <= date.widestColumns,
      "MISSING lies within a date's widths");
  switch (form) {
    case CodeForm::kDate:
    case CodeForm::kDateOrMissing:
      return date;
    case CodeForm::kCount:
      return {1, kWidestCountDigits, kWidestCountDigits};
  }
  return date;
}

}  // namespace veskar
