// Tables of cases: each case's `name` is its row's test name and what gtest shows for it
// ("# GetParam() = Name"). A test file brings PrintTo into the namespace of its cases with
// `using test::PrintTo;`, so that gtest finds it there, and names its rows with CaseName().
#pragma once

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace veskar::test {

template <typename Case>
concept NamedCase = requires(const Case& c) {
  { c.name } -> std::convertible_to<std::string_view>;
};

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a table of named cases.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace veskar::test
