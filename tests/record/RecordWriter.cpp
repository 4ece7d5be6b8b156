// Appends service-record lines without end, for the tests that kill it at many points. Prints
// "ready" once the first line is in. Lines grow and shrink, so a torn one would show; each
// carries its serial number in bytes_sent, so a lost one would show too.
//
//   tarnwick_record_writer [<front end>]
//
// The front end named (default "cli") tells the lines of writers running side by side apart.
#include "update/ServiceRecord.h"

#include <cstdio>

int main(int argc, char** argv)
{
    constexpr int kLongestModelPadding = 1000;
    constexpr int kPaddingStep = 97;
    for (long serial = 0;; ++serial) {
        SServiceRecord record;
        record.startUtc = QDateTime::currentDateTimeUtc();
        record.frontEnd = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("cli");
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
