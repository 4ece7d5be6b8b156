#pragma once
#include "update/ColorRef.h"

#include <QString>

// Status panel palette.
inline constexpr COLORREF kWhite = 0xFFFFFF;       // neutral, work in progress
inline constexpr COLORREF kLightGreen = 0xB4FFB4;  // success
inline constexpr COLORREF kLightRed = 0xB4B4FF;    // failure or attention
inline constexpr COLORREF kBlackText = 0x000000;
inline constexpr COLORREF kDarkRedText = 0x00007F; // image-load failure

// The dialog-surface seam: everything the logger work does to the window. The Qt dialog and
// the terminal front end implement it; tests use a recorder that answers questions from a script.
class IDialogSurface {
public:
    virtual ~IDialogSurface() = default;

    // Status panel (control 1003). Each call repaints at once: the caller may keep the thread
    // busy afterwards.
    virtual void SetStatusText(const QString& text) = 0;
    virtual void SetStatusBackColour(COLORREF colour) = 0;
    virtual void SetStatusTextColour(COLORREF colour) = 0;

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

    // Modal message boxes.
    virtual bool AskYesNo(const QString& text) = 0;      // Yes/No, exclamation icon
    virtual void ShowInformation(const QString& text) = 0; // OK, information icon
};
