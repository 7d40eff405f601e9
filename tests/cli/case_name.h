// The names of a table's cases in a parameterised test: Case0, Case1, ... in
// table order, each case's title staying in its trace.
#pragma once

#include <gtest/gtest.h>

#include <string>

// The name generator of INSTANTIATE_TEST_SUITE_P for a table of cases.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return "Case" + std::to_string(info.index);
    }
};
