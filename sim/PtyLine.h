#pragma once
#include <QString>

// The simulator's end of a pseudo-terminal. The updater opens the other end (the slave device)
// as it would a serial port. A slave descriptor is held open here as well, so the master sees
// no hang-up when the updater closes its side between two commands.
class CPtyLine {
public:
    CPtyLine() = default;
    ~CPtyLine();
    CPtyLine(const CPtyLine&) = delete;
    CPtyLine& operator=(const CPtyLine&) = delete;

    // Creates the pair, raw 8-bit on the slave, master non-blocking. On failure returns false
    // with the reason in `error`.
    bool Open(QString& error);
    void Close();
    bool IsOpen() const { return m_master >= 0; }

    int MasterFd() const { return m_master; }
    QString SlavePath() const { return m_slavePath; }
    // Readable when some process closed the slave device.
    int CloseWatchFd() const { return m_watch; }

    // Called when the updater has closed the device: consumes the close notices, discards what
    // it left unread and lifts its exclusive-open flag. The flag stays on the terminal while
    // any descriptor of it is open (ours is), and would refuse the updater's next open.
    void AfterPeerClosed();

private:
    int m_master = -1;
    int m_slave = -1;
    int m_watch = -1;
    QString m_slavePath;
};
