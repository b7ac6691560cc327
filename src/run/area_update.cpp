/*
 * Chooses between looking, appending once and appending, and folds the error or the already-there
 * flag into one outcome.
 */
#include "run/area_update.h"

#include "update/description_append.h"

namespace veskar {

AreaResult UpdateArea(Host& host, Directory& dir, const SurveyResult& survey, std::string_view text,
                      const RunModes& modes) {
  // The plain append has no such flag to set, so its success counts as kAppended.
  bool alreadyThere = false;
  std::optional<RunError> error;
  if (modes.dryRun) {
    error = LookAtDescription(dir, survey, text, modes.once, alreadyThere);
  } else if (modes.once) {
    error = AppendOnce(host, dir, survey, text, alreadyThere);
  } else {
    error = AppendToDescription(host, dir, survey, text);
  }
  if (error) return AreaResult{AreaOutcome::kFailed, *error};
  return AreaResult{alreadyThere ? AreaOutcome::kAlreadyThere : AreaOutcome::kAppended, {}};
}

}  // namespace veskar
