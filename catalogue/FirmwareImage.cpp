/*
 * Turns firmware images carried as Qt resources of hex text into bytes. FindImageText locates the
 * resource for an id and exposes its text, either in place or through an unpacked copy.
 * ConvertHexImage checks the whole text before it writes anything. LoadFirmwareImage picks the id
 * from the logger type and port mode and fills the caller's buffer, while CarriedImageBytes
 * returns a byte array sized to the image.
 */
#include "catalogue/FirmwareImage.h"

#include "catalogue/HexDigits.h"
#include "catalogue/ModelTable.h"

#include <QResource>
#include <QString>

namespace {

// The text of one carried image. Images are stored uncompressed, so the text is read in place
// and a load allocates nothing; `holder` is only filled when a resource had to be unpacked.
struct SImageText {
    const char* data = nullptr;
    qint64 length = 0;
    QByteArray holder;
};

// A missing or empty resource yields null data and length 0, which ConvertHexImage refuses.
SImageText FindImageText(int resourceId)
{
    SImageText text;
    const QResource resource(QStringLiteral(":/firmware/%1.hex").arg(resourceId));
    if (!resource.isValid() || resource.size() <= 0)
        return text;
    if (resource.compressionAlgorithm() == QResource::NoCompression) {
        text.data = reinterpret_cast<const char*>(resource.data());
        text.length = resource.size();
    } else {
        text.holder = resource.uncompressedData();
        // Here data points into holder, so the text stays readable only while this SImageText
        // lives.
        text.data = text.holder.constData();
        text.length = text.holder.size();
    }
    return text;
}

} // namespace

int ConvertHexImage(const char* text, qint64 length, uint8_t* buffer)
{
    if (text == nullptr || buffer == nullptr || length <= 0 || length % 2 != 0)
        return 0;
    if (length / 2 > kImageBufferBytes)
        return 0;
    for (qint64 i = 0; i < length; ++i) {
        if (HexDigitValue(text[i]) < 0)
            return 0;
    }
    // Both passes run only on an accepted text, so a 6-character text gives 3 bytes.
    const int byteCount = static_cast<int>(length / 2);
    for (int i = 0; i < byteCount; ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        // The high digit comes first: digits worth 10 and 7 give 10 * 16 + 7 = 167.
        buffer[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return byteCount;
}

int LoadFirmwareImage(int nLoggerType, int bUseUSBPort, uint8_t* buffer)
{
    if (buffer == nullptr)
        return 0;
    const int resourceId = FirmwareImageId(nLoggerType, bUseUSBPort);
    if (resourceId == 0)
        return 0;
    const SImageText text = FindImageText(resourceId);
    return ConvertHexImage(text.data, text.length, buffer);
}

QByteArray CarriedImageBytes(int resourceId)
{
    const SImageText text = FindImageText(resourceId);
    // The length checks come first so the array is only allocated for a text that ConvertHexImage
    // would take.
    if (text.length <= 0 || text.length % 2 != 0 || text.length / 2 > kImageBufferBytes)
        return {};
    QByteArray bytes(static_cast<qsizetype>(text.length / 2), '\0');
    if (ConvertHexImage(text.data, text.length, reinterpret_cast<uint8_t*>(bytes.data())) == 0)
        return {};
    return bytes;
}
