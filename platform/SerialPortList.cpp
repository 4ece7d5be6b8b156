/*
 * Fills in empty port record fields, each derived from the one before it.
 */
#include "platform/SerialPortList.h"

void CompletePortRecords(QList<SSerInfo>& ports)
{
    for (SSerInfo& info : ports) {
        if (info.strFriendly.isEmpty())
            info.strFriendly = info.strPort;
        if (info.strDescription.isEmpty()) {
            info.strDescription = info.strFriendly;
            const qsizetype open = info.strDescription.indexOf(QLatin1StringView(" ("));
            const qsizetype close = info.strDescription.indexOf(QLatin1Char(')'));
            // Cut only when " (" follows some text and the first ")" ends it: "USB UART (COM33)"
            // becomes "USB UART".
            if (open > 0 && close == info.strDescription.size() - 1)
                info.strDescription.truncate(open);
        }
    }
}
