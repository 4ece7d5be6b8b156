#include "InProcessDownload.h"

#include "catalogue/FirmwareImage.h"
#include "catalogue/FrameChain.h"
#include "catalogue/ModelTable.h"
#include "update/TransferPump.h"

#include <QFile>

namespace {

// A transfer still armed after this many ticks is hanging.
constexpr int kMaxTicks = 100000;
// The RS232 unit is typed into the edit as this port; the USB logger is found as this one.
constexpr int kRs232PortNumber = 1;
constexpr int kUsbComNumber = 200;
// The logger runs this much less than the carried version, so the Download asks nothing.
constexpr float kOutdatedBy = 0.10f;

} // namespace

SImageFacts ImageFactsOf(const SUpdateMode& mode)
{
    SImageFacts facts;
    facts.image = CarriedImageBytes(FirmwareImageId(mode.modelCode, mode.bUseUSBPort));
    const auto* bytes = reinterpret_cast<const uint8_t*>(facts.image.constData());
    const int size = static_cast<int>(facts.image.size());
    int pos = 0;
    facts.frameOffsets.push_back(0);
    while (const int frameBytes = FrameBytesAt(bytes, size, pos)) {
        pos += frameBytes;
        facts.frameOffsets.push_back(pos);
    }
    return facts;
}

SSimConfig CInProcessDownload::ConfigFor(const SUpdateMode& mode, SStageFault fault)
{
    SSimConfig config;
    config.modelCode = mode.modelCode;
    config.firmwareVersion = mode.carriedVersion - kOutdatedBy;
    config.newFirmwareVersion = mode.carriedVersion;
    config.image = ImageFactsOf(mode).image;
    if (fault.fault != ESimFault::None)
        config.faults.push_back(fault);
    return config;
}

CInProcessDownload::CInProcessDownload(const SUpdateMode& mode, SStageFault fault)
    : line(clock, ConfigFor(mode, fault)),
      m_engine(surface, clock, m_settings, line.Factory(), m_ports)
{
    m_settings.m_bUseUSBPort = mode.bUseUSBPort;
    surface.portInEdit = kRs232PortNumber;
    if (mode.friendlyName != nullptr) {
        // The logger's USB interface as discovery sees it; the simulated line ignores the node.
        m_usbPorts.append(UsbPortRecord(kUsbComNumber, QString::fromLatin1(mode.friendlyName)));
    }
    m_engine.AllocateImageBuffer();
}

SDownloadEnd CInProcessDownload::Run()
{
    const size_t informationsBefore = static_cast<size_t>(surface.informations.size());
    m_engine.OnDownload();
    int tick = 0;
    PumpTransferOnOwnClock(m_engine, kMaxTicks, [&](uint32_t ms) {
        clock.Advance(ms);
        if (beforeTick)
            beforeTick(tick++);
    });

    SDownloadEnd end;
    end.status = surface.statusText;
    end.back = surface.statusBack;
    end.endMs = clock.GetTickCount();
    if (const auto at = line.FirstEventAt(QStringLiteral("fault ")))
        end.faultAtMs = *at;
    end.portObjectGone = !m_engine.Snapshot().portObject;
    end.lineOpen = line.open;
    end.buttonsEnabled = surface.downloadEnabled && surface.detectEnabled;
    end.transferState = m_engine.Snapshot().transferState;
    end.outcome = m_engine.Snapshot().outcome;
    end.progress = surface.progress;
    end.informationBoxes = static_cast<int>(static_cast<size_t>(surface.informations.size()) - informationsBefore);
    end.logger = line.Logger().Summary();
    return end;
}
