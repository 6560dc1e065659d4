// Names for the tables of cases the tests run: each case names itself in a `name` field,
// and these hand that name to GoogleTest, as the test's name and as the case it prints
// ("GetParam() = ...").
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zemtest {

// The name generator of INSTANTIATE_TEST_SUITE_P: each case's own name.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};
inline constexpr CaseName caseName{};

// Prints a case by its name. GoogleTest finds it beside the case types it is brought in
// with `using zemtest::operator<<;`, and only for types with a name to print.
template <class Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(os << c.name) {
  return os << c.name;
}

}  // namespace zemtest
