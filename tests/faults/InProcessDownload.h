#pragma once
#include "RecordingSurface.h"
#include "SimDevice.h"
#include "UsbPortRecord.h"
#include "VirtualClock.h"
#include "settings/AppSettings.h"
#include "link/PortDiscovery.h"
#include "sim/StageFault.h"
#include "update/UpdateEngine.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// The two kinds of update the fault tests drive: a USB logger, and the RS232 unit.
struct SUpdateMode {
    const char* name;
    int bUseUSBPort;
    int modelCode;
    const char* friendlyName; // of its USB interface; nullptr for the RS232 unit
    float carriedVersion;
};

inline constexpr SUpdateMode kUsbMode{"Usb", 1, 7, "VK3400 USB UART", 4.03f};
inline constexpr SUpdateMode kRs232Mode{"Rs232", 0, 8, nullptr, 1.73f};

// The carried image of a mode, and where each of its frames starts.
struct SImageFacts {
    QByteArray image;
    std::vector<int> frameOffsets; // one past the last frame: the image size
    int Frames() const { return static_cast<int>(frameOffsets.size()) - 1; }
};
SImageFacts ImageFactsOf(const SUpdateMode& mode);

// How one Download ended.
struct SDownloadEnd {
    QString status;
    COLORREF back = 0;
    ECommandOutcome outcome = ECommandOutcome::None;
    uint32_t endMs = 0;        // virtual time when the command and its transfer were over
    int64_t faultAtMs = -1;    // virtual time the logger's fault first acted; -1: it never did
    bool portObjectGone = false;
    bool lineOpen = false;
    bool buttonsEnabled = false;
    int transferState = -1;
    int progress = -1;
    int informationBoxes = 0;
    SSimSummary logger;
};

// The real engine and line protocol against the simulator's logger on the virtual clock: one
// press of Download, then timer-1 ticks for as long as a transfer is armed. Run
// again for the next press; the logger keeps its state in between.
class CInProcessDownload {
public:
    CInProcessDownload(const SUpdateMode& mode, SStageFault fault);
    SDownloadEnd Run();

    CVirtualClock clock;
    CSimLine line;
    CRecordingSurface surface{clock};
    // Runs before each timer-1 tick of a transfer, with the tick's number from 0.
    std::function<void(int tick)> beforeTick;

private:
    static SSimConfig ConfigFor(const SUpdateMode& mode, SStageFault fault);

    QList<SSerInfo> m_usbPorts; // what discovery lists
    SAppSettings m_settings;
    CEnumSerialPorts m_ports{[this] { return m_usbPorts; }};
    CUpdateEngine m_engine;
};
