#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// Where a transfer stands, as the engine's counters tell it.
struct STransferFigures {
    bool active = false;    // a transfer is armed or a frame is on its way
    int bytesSent = 0;      // accepted bytes
    int imageSize = 0;
    uint32_t elapsedMs = 0; // since the transfer was armed
};

// The figures a progress call stands for: none without a source, and none when no transfer is
// running, which is the bar going back to 0 as the port closes.
inline std::optional<STransferFigures> RunningTransfer(const std::function<STransferFigures()>& source)
{
    if (!source)
        return std::nullopt;
    const STransferFigures figures = source();
    if (!figures.active)
        return std::nullopt;
    return figures;
}

// The progress of a transfer as terminal text. On a terminal it is one line redrawn in place;
// into a file or a pipe it is a line each time another tenth of the image is done, so a log
// stays short and readable.
class CProgressReport {
public:
    static constexpr int kLineStepPercent = 10;

    explicit CProgressReport(bool redrawInPlace) : m_bRedrawInPlace(redrawInPlace) {}

    // Text put before the figures of every line, such as the logger's port ("COM7: ").
    void SetPrefix(const QString& prefix) { m_strPrefix = prefix; }

    // The text to write for these figures; empty when nothing is to be written.
    QString Update(const STransferFigures& figures);
    // The text that ends the report before other output: the last figures and a line break
    // on a terminal, a final line elsewhere when another step was reached since the last one.
    // Empty when nothing has been written.
    QString Finish(const STransferFigures& figures);

    // "  45%  28672 / 63044 bytes  5.2 kB/s  0:06 left"
    static QString FormatFigures(const STransferFigures& figures);

private:
    static int Percent(const STransferFigures& figures);

    bool m_bRedrawInPlace;
    QString m_strPrefix;
    bool m_bLineOpen = false; // a redrawn line is on the screen without its line break
    int m_nLastStep = -1;     // the last tenth written as a line
};
