/*
 * Places the service record file in Tarnwick's per-user state folder.
 */
#include "platform/StatePaths.h"

QString ServiceRecordPath()
{
    return TarnwickStateDir() + QStringLiteral("/updates.jsonl");
}
