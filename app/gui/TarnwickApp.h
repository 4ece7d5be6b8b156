#pragma once
#include "settings/AppSettings.h"

#include <QString>
#include <QStringList>

#include <optional>

// The application object: refuses a second copy, loads the settings and runs the main window.
// The window saves the settings itself when it closes.
class CTarnwickApp {
public:
    // The live settings of the run.
    SAppSettings m_settings;

    // Runs the program to its end. Always false: there is no message loop after the window.
    bool InitInstance();

    // Reads (nonzero) or writes (0) the four settings.
    void ExchangeSettings(int bReadMode);
};

inline constexpr const char* kApplicationName = "Tarnwick";
// When set, the second-instance notice closes itself after this many milliseconds, so scripts
// and tests without a user can see the program end on its own.
inline constexpr const char* kNoticeTimeoutEnvVar = "TARNWICK_NOTICE_TIMEOUT_MS";

// The text that `tarnwick --help` or `tarnwick --version` prints before it ends, or nullopt for
// a start of the window. `arguments` follow the program name. The first of the two options
// wins; every other argument is left to Qt (-platform NAME and the like). main() asks this
// before the application object exists, so neither option needs a display, and neither takes
// the single-instance lock: both answer while a window is open.
std::optional<QString> StartInfoText(const QStringList& arguments);
