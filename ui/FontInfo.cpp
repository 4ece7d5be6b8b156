#include "ui/FontInfo.h"

#include <cmath>

namespace {
// Beyond this a size is a mistake, not a font: it is refused rather than overflowing the
// integer it is kept in.
constexpr double kMaxSizeTenths = 10000.0;
}

CFontInfo::CFontInfo()
{
    MakeFont(QStringLiteral("Arial"), 8);
}

bool CFontInfo::MakeFont(const QString& face, int sizePoints)
{
    if (sizePoints > 0) {
        const double tenths = std::trunc(double(sizePoints) * m_dScale * 10.0);
        if (!(tenths >= 1.0 && tenths <= kMaxSizeTenths))
            return false;
        m_nSize = int(tenths);
    }
    // A size of 0 or below keeps m_nSize as it is: it already holds tenths and must not be
    // scaled a second time.
    if (!face.isEmpty())
        m_strFace = face;

    QFont font(m_strFace);
    font.setPointSizeF(m_nSize / 10.0);
    m_font = font;
    m_bCreated = true;
    return m_bCreated;
}
