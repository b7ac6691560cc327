// What one area's description gets, as the options ask: the text, the text once, or nothing.
#pragma once

#include <string_view>

#include "platform/host.h"
#include "run/options.h"
#include "survey/survey.h"
#include "update/run_error.h"

namespace veskar {

enum class AreaOutcome { kAppended, kAlreadyThere, kFailed };

struct AreaResult {
  AreaOutcome outcome = AreaOutcome::kAppended;
  RunError error;  // for kFailed
};

// Appends `text` to the description the survey found; with `once`, not when the description
// already ends with it. A dry run writes nothing: kAppended then means it would have appended.
AreaResult UpdateArea(Host& host, Directory& dir, const SurveyResult& survey, std::string_view text,
                      const RunModes& modes);

}  // namespace veskar
