/*
 * Turns transfer figures into terminal text. Update either redraws one line in place, ending with
 * an erase code, or writes a new line only when the percentage passes another step of
 * kLineStepPercent. Finish closes whatever Update left behind. The two members m_bLineOpen and
 * m_nLastStep carry that state between calls.
 */
#include "app/cli/ProgressReport.h"

#include <algorithm>

namespace {
constexpr double kBytesPerKilobyte = 1000.0;
constexpr double kMsPerSecond = 1000.0;
// Erases from the cursor to the end of the line, so a shorter redraw leaves nothing behind.
const char* const kEraseToLineEnd = "\x1b[K";
} // namespace

int CProgressReport::Percent(const STransferFigures& figures)
{
    if (figures.imageSize <= 0)
        return 0;
    // The product is taken in 64 bits so that sizes over about 21 million bytes do not overflow an
    // int: 28672 * 100 / 63044 gives 45.
    const int64_t percent = static_cast<int64_t>(figures.bytesSent) * 100 / figures.imageSize;
    return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

QString CProgressReport::FormatFigures(const STransferFigures& figures)
{
    QString text = QString::asprintf("%3d%%  %d / %d bytes", Percent(figures), figures.bytesSent,
                                     figures.imageSize);
    // With no time or no bytes yet there is no rate to divide by, so placeholders stand in for the
    // rate and the time left.
    if (figures.elapsedMs == 0 || figures.bytesSent <= 0)
        return text + QStringLiteral("  -- kB/s  -:-- left");

    const double bytesPerSecond = figures.bytesSent * kMsPerSecond / figures.elapsedMs;
    const int remainingBytes = std::max(0, figures.imageSize - figures.bytesSent);
    // Rounds to the nearest second. For 28672 of 63044 bytes after 5500 ms: 5213.1 B/s, 34372
    // bytes left, 6.59 + 0.5 gives 7, shown as "0:07 left".
    const int remainingSeconds = static_cast<int>(remainingBytes / bytesPerSecond + 0.5);
    return text + QString::asprintf("  %.1f kB/s  %d:%02d left", bytesPerSecond / kBytesPerKilobyte,
                                    remainingSeconds / 60, remainingSeconds % 60);
}

QString CProgressReport::Update(const STransferFigures& figures)
{
    if (m_bRedrawInPlace) {
        m_bLineOpen = true;
        return QLatin1Char('\r') + m_strPrefix + FormatFigures(figures) + QLatin1String(kEraseToLineEnd);
    }
    // At 45% the step is 4. A line is written only when the step is above the last one, so 41% to
    // 49% add nothing after the first of them.
    const int step = Percent(figures) / kLineStepPercent;
    if (step <= m_nLastStep)
        return {};
    m_nLastStep = step;
    return m_strPrefix + FormatFigures(figures) + QLatin1Char('\n');
}

QString CProgressReport::Finish(const STransferFigures& figures)
{
    if (m_bRedrawInPlace) {
        // Nothing was drawn since the last Finish, so there is no open line to close.
        if (!m_bLineOpen)
            return {};
        m_bLineOpen = false;
        return QLatin1Char('\r') + m_strPrefix + FormatFigures(figures) +
               QLatin1String(kEraseToLineEnd) + QLatin1Char('\n');
    }
    if (m_nLastStep < 0)
        return {};
    // Update adds a line only if a further step was reached. The step is then reset so that the
    // next transfer reports from the start again.
    QString text = Update(figures);
    m_nLastStep = -1;
    return text;
}
