/*
 * Finds the per-user config folder on Linux.
 */
#include "platform/ConfigPaths.h"

#include <QDir>

QString TarnwickConfigDir()
{
    // An empty or unset XDG_CONFIG_HOME falls back to ~/.config.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Orvane Raduvavivov/Tarnwick");
}
