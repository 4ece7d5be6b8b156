/*
 * Derives the port directory and settings file paths from the config folder.
 */
#include "platform/ConfigPaths.h"

QString PortDirectory()
{
    return TarnwickConfigDir() + QStringLiteral("/ports");
}

QString RegistryFilePath()
{
    return TarnwickConfigDir() + QStringLiteral("/registry.reg");
}
