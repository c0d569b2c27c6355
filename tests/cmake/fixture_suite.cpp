// A suite that only needs to be listed: its labels are what tests/cmake checks.
#include <gtest/gtest.h>

TEST(FixtureSuite, IsListed) {}
