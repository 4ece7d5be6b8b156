// Feeds arbitrary bytes to the settings file reader and checks that what it read survives a
// write and a second read unchanged: a value lost or altered by the round trip is a finding,
// like any crash, hang or sanitizer report.
#include "platform/RegistryText.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const CRegistryData first = ParseRegistryText(bytes);
    const QByteArray written = SerializeRegistryText(first);
    const CRegistryData second = ParseRegistryText(written);
    if (!(second == first))
        std::abort();
    // Written text is in its settled form: writing it again changes nothing.
    if (SerializeRegistryText(second) != written)
        std::abort();
    return 0;
}
