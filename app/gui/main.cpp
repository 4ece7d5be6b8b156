#include "app/gui/TarnwickApp.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int index = 1; index < argc; ++index)
        arguments << QString::fromLocal8Bit(argv[index]);
    // Before QApplication: it aborts without a display, and --help must work on any terminal.
    if (const std::optional<QString> info = StartInfoText(arguments)) {
        std::fputs(qPrintable(*info), stdout);
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QLatin1String(kApplicationName));
    CTarnwickApp app;
    app.InitInstance();
    return 0;
}
