// COM names to the Windows device names that CreateFileW opens.
#include "platform/ComPortNames.h"

#include <gtest/gtest.h>

namespace {

TEST(WinComPortNames, EveryComNameOpensThroughTheDeviceNamespace)
{
    const std::pair<const char*, const char*> cases[] = {
        {"COM7", "\\\\.\\COM7"},         {"com3", "\\\\.\\COM3"},
        {"COM10", "\\\\.\\COM10"},       {"\\\\.\\COM12", "\\\\.\\COM12"},
        {"COM255", "\\\\.\\COM255"},     {"LPT1", ""},
        {"COM0", ""},                    {"COM7x", ""},
        {"", ""},                        {"C:\\COM7", ""},
    };
    for (const auto& [name, device] : cases) {
        EXPECT_EQ(ResolveComDevice(QString::fromLatin1(name)), QString::fromLatin1(device)) << name;
        // There is no port directory: a folder changes nothing.
        EXPECT_EQ(ResolveComDeviceIn(QString::fromLatin1(name), QStringLiteral("C:/ports")),
                  QString::fromLatin1(device))
            << name;
    }
    // Numbers map the same way: 1 gives \\.\COM1, while 0 and -1 give nothing.
    EXPECT_EQ(DefaultComDevice(1), QStringLiteral("\\\\.\\COM1"));
    for (int unmapped : {0, -1})
        EXPECT_TRUE(DefaultComDevice(unmapped).isEmpty()) << unmapped;
    // Linux tty names carry no COM number, so each gives 0.
    for (const char* tty : {"ttyS0", "ttyUSB0", "ttyACM1"})
        EXPECT_EQ(DefaultComNumberOfTty(QString::fromLatin1(tty)), 0) << tty;
}

} // namespace
