/*
 * Looks up a model's row in the logger model table: by type code for its sim columns, or by
 * display or short name for its code.
 */
#include "sim/SimModels.h"

#include "catalogue/ModelTable.h"

const SSimIdentity* FindSimProfile(int code)
{
    const SLoggerModel* model = FindLoggerModel(code);
    return model != nullptr ? &model->sim : nullptr;
}

int SimModelCodeByName(const QString& name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return 0;
    for (const SLoggerModel& model : LoggerModels()) {
        const bool byDisplay =
            wanted.compare(QLatin1String(model.displayName), Qt::CaseInsensitive) == 0;
        // Some rows have no short name; a null one is skipped rather than compared.
        const bool byShort = model.shortName != nullptr &&
            wanted.compare(QLatin1String(model.shortName), Qt::CaseInsensitive) == 0;
        if (byDisplay || byShort)
            return model.code;
    }
    return 0;
}
