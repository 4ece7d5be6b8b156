#include "ConfigPaths.h"

#include <QDir>

QString TarnwickConfigDir()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Orvane Raduvavivov/Tarnwick");
}

QString PortDirectory()
{
    return TarnwickConfigDir() + QStringLiteral("/ports");
}

QString RegistryFilePath()
{
    return TarnwickConfigDir() + QStringLiteral("/registry.reg");
}
