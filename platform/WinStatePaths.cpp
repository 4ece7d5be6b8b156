#include "platform/StatePaths.h"

#include "platform/ConfigPaths.h"

// Windows has one per-user folder for what a program keeps on this machine, the local
// application data; the configuration and the state share Tarnwick's folder there.
QString TarnwickStateDir()
{
    return TarnwickConfigDir();
}
