/*
 * Supplies the helpers shared by the engine tests: printable renderings of bytes, synthetic
 * firmware images, port and image-loader setup, and views of the recorded line writes and status
 * texts keyed by clock time. The constructor allocates the engine's image buffer first. The Arm
 * helpers run a whole OnDownload until a transfer is armed, which RunTransfer then pumps on the
 * test clock.
 */
#include "EngineFixture.h"

#include "update/TransferPump.h"

#include <cstring>

std::string Escaped(const QByteArray& bytes)
{
    std::string text;
    for (char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        // Carriage return and line feed become \r and \n, printable ASCII stays as it is, and any
        // other byte becomes two lower-case hex digits, so 0x1b gives "\x1b".
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (byte >= 0x20 && byte < 0x7F)
            text += c;
        else
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0')).toStdString();
    }
    return text;
}

QByteArray MakeImage(const std::vector<int>& frameBytes, uint8_t seed)
{
    QByteArray image;
    for (int bytes : frameBytes) {
        // Each entry counts the two-byte big-endian length header of its body. For 532, the header
        // is 0x02 0x12 (530), followed by 530 bytes counting up from the seed and wrapping at 256.
        const int body = bytes - 2;
        image += static_cast<char>(body >> 8);
        image += static_cast<char>(body & 0xFF);
        for (int i = 0; i < body; ++i)
            image += static_cast<char>(seed++);
    }
    return image;
}

EngineTest::EngineTest()
{
    engine.AllocateImageBuffer();
}

void EngineTest::UseUsbPort(int comNumber, const QString& friendlyName)
{
    m_usbPorts.append(UsbPortRecord(comNumber, friendlyName));
    settings.m_bUseUSBPort = 1;
}

void EngineTest::LoadImageFrom(const QByteArray& image)
{
    engine.SetImageLoader([image, leftover = leftoverByte](int, int, uint8_t* buffer) {
        // When leftoverByte is set, the whole buffer is filled with it first, so every byte past
        // the image shows that value.
        if (leftover)
            std::memset(buffer, *leftover, kImageBufferBytes);
        std::memcpy(buffer, image.constData(), static_cast<size_t>(image.size()));
        return static_cast<int>(image.size());
    });
}

void EngineTest::RunTransfer(int maxTicks)
{
    // Each step of the pump advances the test clock by the milliseconds it asks for, so time
    // passes only as the transfer requests it.
    PumpTransferOnOwnClock(engine, maxTicks, [this](uint32_t ms) { clock.Advance(ms); });
}

std::vector<std::string> EngineTest::BurstsFrom(uint32_t from) const
{
    std::vector<std::string> bursts;
    uint32_t at = 0;
    QByteArray bytes;
    for (const CScriptedLogger::SWrite& write : line.writes) {
        if (write.at < from)
            continue;
        // Writes that share a time stamp join one burst: "\r" and "\n", both written at 202, give
        // "202:\r\n". Writes before the from time are skipped.
        if (!bytes.isEmpty() && write.at != at) {
            bursts.push_back(std::to_string(at) + ":" + Escaped(bytes));
            bytes.clear();
        }
        at = write.at;
        bytes += write.bytes;
    }
    if (!bytes.isEmpty())
        bursts.push_back(std::to_string(at) + ":" + Escaped(bytes));
    return bursts;
}

std::vector<std::string> EngineTest::Bursts() const
{
    return BurstsFrom(0);
}

std::vector<std::string> EngineTest::StatusesFrom(uint32_t from) const
{
    std::vector<std::string> texts;
    for (const CRecordingSurface::SCall& call : surface.StatusTexts())
        if (call.at >= from)
            texts.push_back(std::to_string(call.at) + ":" + Escaped(call.text.toLatin1()));
    return texts;
}

std::vector<std::string> EngineTest::Statuses() const
{
    return StatusesFrom(0);
}

void EngineTest::ArmUsbTransfer(const QByteArray& image)
{
    UseUsbPort(200, QStringLiteral("VK3100B USB UART"));
    logger.identity = "LOGGER VK3100B";
    logger.firmwareReply = "F,1.50";
    LoadImageFrom(image);
    engine.OnDownload();
    ASSERT_EQ(engine.Snapshot().transferState, kTransferArmed);
}

void EngineTest::ArmRs232Transfer(const QByteArray& image)
{
    surface.portInEdit = 1;
    logger.identity = "VW VK3100 V1.73";
    logger.firmwareReply = "F,1.50";
    LoadImageFrom(image);
    engine.OnDownload();
    ASSERT_EQ(engine.Snapshot().transferState, kTransferArmed);
}
