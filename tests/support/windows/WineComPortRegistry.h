#pragma once
#include <optional>
#include <string>
#include <vector>

// COM ports registered in Wine's device-setup database the way a port driver registers them, so
// that the Windows port discovery finds them under Wine: a device of the Ports class with a
// friendly name, a description and a location, a COM-port interface that counts as present,
// and the port's name in the device's own key. Nothing is opened or created as a device: the
// COM name itself is Wine's link in the prefix's dosdevices folder.

struct SWineComPort {
    std::wstring instanceId; // the device instance, e.g. USB\VID_1A2B&PID_7E00\X0007
    std::wstring portName;   // the PortName value, e.g. COM7; empty: none written
    std::optional<std::wstring> friendlyName; // absent: the property is not written
    std::optional<std::wstring> description;
    std::optional<std::wstring> location;
};

// Registers `port`, replacing a device with the same instance id. Empty on success, else what
// failed.
std::wstring AddWineComPort(const SWineComPort& port);

// Removes the device with this instance id and its interface's keys. Empty on success (also
// when there is no such device), else what failed.
std::wstring RemoveWineDevice(const std::wstring& instanceId);

// The instance ids of the registered Ports devices whose PortName is `portName` (any letter
// case), or, with `instanceIdPrefix`, whose instance id begins with it (any letter case).
std::vector<std::wstring> FindWineDevicesByPortName(const std::wstring& portName);
std::vector<std::wstring> FindWineDevicesByInstancePrefix(const std::wstring& instanceIdPrefix);

// The ports a test registers, removed again when it ends.
class CWineComPortSet {
public:
    CWineComPortSet() = default;
    ~CWineComPortSet();
    CWineComPortSet(const CWineComPortSet&) = delete;
    CWineComPortSet& operator=(const CWineComPortSet&) = delete;

    std::wstring Add(const SWineComPort& port);
    // Removes every port added so far; empty on success, else the first failure.
    std::wstring RemoveAll();

private:
    std::vector<std::wstring> m_instanceIds;
};
