#include "webcheck/WebConfig.h"

#include "webcheck/WebAddress.h"

#include <QtGlobal>

#include <cstdio>

QString VersionFileUrl()
{
    const QString fromEnvironment = qEnvironmentVariable(kVersionUrlEnvVar);
    if (fromEnvironment.isEmpty())
        return QString::fromLatin1(kVersionFileUrl);
    if (IsHttpsAddress(fromEnvironment))
        return fromEnvironment;
    // The value itself is not echoed: it may hold anything, line breaks included.
    std::fprintf(stderr, "%s is not an https address; the online version check is skipped.\n",
                 kVersionUrlEnvVar);
    return QString();
}
