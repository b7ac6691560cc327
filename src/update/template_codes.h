// The template codes: "&" and a letter stand for one fact of the survey. The expander, the
// usage text, the tests and the fuzzer all read this one table; a new code is a new row.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "survey/survey.h"

namespace veskar {

struct TemplateCode {
  char letter;  // in upper case; the same letter in lower case is the same code
  // What the code stands for, as the usage says it: "&" letter, subject, kind ("&D description
  // file date"). Neighbours of one kind name it once: "&O oldest and &W newest file date".
  std::string_view subject;
  std::string_view kind;
  // The fact: a date text, copied as it is, or a number, written in decimal. One of the two.
  std::string SurveyResult::*text;
  std::int64_t SurveyResult::*number;
};

// In the order the usage names them: letter, subject, kind, text fact, number fact.
inline constexpr std::array kTemplateCodes{
    TemplateCode{'D', "description file", "date", &SurveyResult::descDate, nullptr},
    TemplateCode{'N', "info file (*.NFO)", "date or MISSING", &SurveyResult::infoDate, nullptr},
    TemplateCode{'O', "oldest", "file date", &SurveyResult::oldestDate, nullptr},
    TemplateCode{'W', "newest", "file date", &SurveyResult::newestDate, nullptr},
    TemplateCode{'F', "number of files", "", nullptr, &SurveyResult::fileCount},
};

// The code whose letter `byte` is, in either case; nullptr for a byte that is no code letter.
const TemplateCode* FindTemplateCode(char byte);

// What `code` stands for in `facts`.
std::string CodeFact(const TemplateCode& code, const SurveyResult& facts);

}  // namespace veskar
