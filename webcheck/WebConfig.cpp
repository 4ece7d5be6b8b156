#include "webcheck/WebConfig.h"

#include <QtGlobal>

QString VersionFileUrl()
{
    const QString fromEnvironment = qEnvironmentVariable(kVersionUrlEnvVar);
    return fromEnvironment.isEmpty() ? QString::fromLatin1(kVersionFileUrl) : fromEnvironment;
}
