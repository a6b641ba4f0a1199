// The name gtest gives a parameterised case: the Name field of its parameter.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct TCaseName {
  template <class TCase>
  std::string operator()(const testing::TestParamInfo<TCase>& Info) const {
    return std::string(Info.param.Name);
  }
};
inline constexpr TCaseName CaseName{};
