// COM names, the same on every system.
#include "platform/ComPortNames.h"

#include <gtest/gtest.h>

namespace {

TEST(ComPortNames, NumberOfAcceptsOnlyComNames)
{
    const std::pair<const char*, int> cases[] = {
        {"COM7", 7},     {"\\\\.\\COM12", 12}, {"com3", 3},   {"COM200", 200},
        {"COM0", 0},     {"COM", 0},           {"COM-1", 0},  {"COM7x", 0},
        {"COM 7", 0},    {"LPT1", 0},          {"", 0},       {"\\\\.\\LPT1", 0},
        {"COM9999999999", 0},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(ComNumberOf(QString::fromLatin1(name)), number) << name;
}

} // namespace
