// The one way an operation that can fail hands back its outcome: a value, an error, or (where
// the operation says so) nothing there, which is not a failure. An operation with no value to
// give returns its DosError alone (kNoError is success).
#pragma once

#include <cassert>
#include <optional>
#include <utility>

#include "platform/dos_error.h"

namespace veskar {

// E is DosError across the host's seam and RunError (the number and where it happened) above.
template <class T, class E = DosError>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value is a success
  static Result Failure(E error) { return Result(std::move(error), State::kFailed); }
  // Nothing there: what the operation looked for is gone, or is something else now.
  static Result Absent() { return Result(E{}, State::kAbsent); }

  bool ok() const { return state_ == State::kValue; }
  bool absent() const { return state_ == State::kAbsent; }
  bool failed() const { return state_ == State::kFailed; }
  // The error of a failed result (E{} otherwise).
  const E& error() const { return error_; }

  T& value() {
    assert(ok());
    return *value_;
  }
  const T& value() const {
    assert(ok());
    return *value_;
  }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  enum class State { kValue, kFailed, kAbsent };
  Result(E error, State state) : error_(std::move(error)), state_(state) {}

  std::optional<T> value_;
  E error_{};
  State state_ = State::kValue;
};

}  // namespace veskar
