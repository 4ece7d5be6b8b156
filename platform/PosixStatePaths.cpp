/*
 * Returns the per-user state folder: $XDG_STATE_HOME, or ~/.local/state when that variable is
 * unset or empty, followed by a fixed subpath.
 */
#include "platform/StatePaths.h"

#include <QDir>

QString TarnwickStateDir()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Orvane Raduvavivov/Tarnwick");
}
