// Appends service-record lines without end, for the test that kills it at many points. Prints
// "ready" once the first line is in. Lines grow and shrink, so a torn one would show.
#include "update/ServiceRecord.h"

#include <cstdio>

int main()
{
    constexpr int kLongestModelPadding = 1000;
    constexpr int kPaddingStep = 97;
    for (long serial = 0;; ++serial) {
        SServiceRecord record;
        record.startUtc = QDateTime::currentDateTimeUtc();
        record.frontEnd = QStringLiteral("cli");
        record.port = QStringLiteral("COM%1").arg(serial % 255 + 1);
        record.model = QStringLiteral("VK3400 ") +
                       QString(int(serial * kPaddingStep % kLongestModelPadding), QLatin1Char('x'));
        record.result = QStringLiteral("updated");
        record.bytesSent = int(serial);
        QString error;
        if (!AppendServiceRecord(record, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        if (serial == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
