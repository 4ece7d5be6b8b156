#include "app/gui/TarnwickApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QLatin1String(kApplicationName));
    CTarnwickApp app;
    app.InitInstance();
    return 0;
}
