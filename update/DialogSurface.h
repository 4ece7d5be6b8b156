#pragma once
#include <QString>

// What a status text means to the user. The logger work says only this; each front end draws
// it in its own way (the window as panel colours).
enum class EStatusKind {
    Working,    // work in progress, or a plain notice
    Success,    // the logger is updated, or needs nothing
    Failure,    // the command could not go on
    Attention,  // the logger answered, and its firmware wants a decision
    ImageError, // the firmware carried by the updater could not be used
};

// The dialog-surface seam: everything the logger work does to the window. The Qt dialog and
// the terminal front end implement it; tests use a recorder that answers questions from a script.
class IDialogSurface {
public:
    virtual ~IDialogSurface() = default;

    // Status panel (control 1003). Each call repaints at once: the caller may keep the thread
    // busy afterwards. The kind comes before the text it belongs to; a text set alone keeps the
    // kind shown before it.
    virtual void SetStatusText(const QString& text) = 0;
    virtual void SetStatusKind(EStatusKind kind) = 0;

    // Model box (control 1008).
    virtual void SetModelText(const QString& text) = 0;

    // Download (1001) and Detect (1004).
    virtual void EnableDownload(bool enable) = 0;
    virtual void EnableDetect(bool enable) = 0;

    // Progress bar (1002), range 0 to 100, and the explicit repaint of bar and dialog.
    virtual void SetProgress(int percent) = 0;
    virtual void RepaintProgress() = 0;

    // Data exchange, controls to fields: reads the RS232 port number from the edit (1000) and
    // checks it lies in the COM number range. On a bad value the user is told and false is returned; `port`
    // then holds what was read so far.
    virtual bool PullPortNumber(int& port) = 0;
    // Data exchange, fields to controls: the port edit and the found USB port text (1012).
    virtual void PushFields(int port, const QString& usbPortText) = 0;

    // Modal message boxes. A question comes with the status it is about: a box shows the status
    // above the question, a terminal that has just printed the status asks only the question.
    virtual bool AskYesNo(const QString& status, const QString& question) = 0; // Yes/No, exclamation icon
    virtual void ShowInformation(const QString& text) = 0; // OK, information icon
};
