// A process that saves the settings over and over until it is killed. The kill test starts it
// with XDG_CONFIG_HOME pointing at its own folder and reads what the saves leave behind.
//
//   tarnwick_settings_writer <saves>
//
// It reads the settings first (as the application does at start), prints "ready" and waits
// for one byte on its standard input, so the test can time the kill from the start of the
// saves rather than from process start-up. Then it saves the two new variants in turn.
#include "SettingsVariants.h"

#include "settings/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const int saves = std::atoi(argv[1]);

    SAppSettings settings;
    ExchangeSettings(settings, 1);
    const SAppSettings variants[] = {SettingsVariant(1), SettingsVariant(2)};

    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char go = 0;
    if (::read(STDIN_FILENO, &go, 1) != 1)
        return 3;

    for (int n = 0; n < saves; ++n) {
        settings = variants[n % 2];
        ExchangeSettings(settings, 0);
    }
    return 0;
}
