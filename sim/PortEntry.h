#pragma once
#include <QString>

// A COM<n> entry of the port directory: a symbolic link to the device and, for a USB
// interface, a COM<n>.name file with its friendly description. Removed again when the object
// goes, but only while the link still points at our device.
class CPortEntry {
public:
    CPortEntry() = default;
    ~CPortEntry();
    CPortEntry(const CPortEntry&) = delete;
    CPortEntry& operator=(const CPortEntry&) = delete;

    // `friendlyName` empty: no name file. A link left behind that points nowhere is replaced;
    // a live entry is not touched and the call fails with the reason in `error`.
    bool Register(const QString& directory, int comNumber, const QString& devicePath,
                  const QString& friendlyName, QString& error);
    // The same port as Wine sees it: the link com<n> in a Wine prefix's dosdevices folder, so
    // that the Windows programs under Wine open the simulated logger as \\.\COM<n>.
    bool RegisterWineComPort(const QString& dosdevicesDirectory, int comNumber,
                             const QString& devicePath, QString& error);
    void Remove();

    QString LinkPath() const { return m_linkPath; }
    QString NamePath() const { return m_namePath; }

private:
    bool RegisterLink(const QString& directory, const QString& link, const QString& devicePath,
                      const QString& friendlyName, QString& error);

    QString m_linkPath;
    QString m_namePath; // empty when no name file was written
    QString m_target;
};
