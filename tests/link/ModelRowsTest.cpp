// Each row of the model table against itself: what the simulator plays for a model must bring
// identification and discovery back to that model's code.
#include "LoggerLine.h"
#include "catalogue/ModelTable.h"
#include "link/IdentifyLogger.h"
#include "link/PortDiscovery.h"

#include <gtest/gtest.h>

namespace {

constexpr int kVk3550bCode = 15; // the USB name the VK3600 shares; identification tells them apart

TEST(ModelRows, SimulatedIdentityAndUsbNameGiveBackTheRowsOwnCode)
{
    for (const SLoggerModel& model : LoggerModels()) {
        SCOPED_TRACE(model.displayName);

        SLoggerLine line;
        if (model.sim.register26 != nullptr) {
            // The two lines after the identity, then the register answer.
            line.logger.Reply("HARDWARE REV C\r", 300);
            line.logger.Reply("CHANNELS 16\r", 400);
            line.logger.onLine = [&model](CScriptedLogger& logger, const QByteArray& sent) {
                if (sent == "RE 26")
                    logger.Reply(QByteArray("26 = ") + model.sim.register26 + "\r", 20);
            };
        }
        int bootloader = 0;
        const QString identity = QString::fromLatin1(model.sim.identity) + QStringLiteral(" SN 10234");
        EXPECT_EQ(IdentifyLogger(line.port, line.clock, identity, bootloader), model.code);
        EXPECT_EQ(line.logger.writes.empty(), model.sim.register26 == nullptr);

        if (model.sim.usbName == nullptr)
            continue; // the RS232 unit
        SSerInfo info;
        info.strPort = QStringLiteral("COM31");
        info.strFriendly = QString::fromLatin1(model.sim.usbName) + QStringLiteral(" (COM31)");
        int type = 0;
        QString name;
        EXPECT_EQ(FindLoggerUsbPortIn({info}, type, name), 31);
        const bool hasOwnPattern = model.usbName.modelName != nullptr;
        EXPECT_EQ(type, hasOwnPattern ? model.code : kVk3550bCode);
        if (hasOwnPattern) {
            EXPECT_EQ(name, QString::fromLatin1(model.usbName.modelName));
        }
    }
}

} // namespace
