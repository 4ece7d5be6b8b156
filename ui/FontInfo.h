#pragma once
#include <QFont>
#include <QString>

// One font made from a face name and a size in points; the main dialog keeps one for the status
// panel and one for the model box.
class CFontInfo {
public:
    CFontInfo();
    virtual ~CFontInfo() = default;

    // Recreates the font. An empty face keeps the current face; a size of 0 or below keeps the
    // current size. Returns whether a font is held afterwards.
    bool MakeFont(const QString& face, int sizePoints);

    const QFont& Font() const { return m_font; }
    QString Face() const { return m_strFace; }
    int SizeTenths() const { return m_nSize; }
    double Scale() const { return m_dScale; }
    void SetScale(double scale) { m_dScale = scale; }
    bool IsCreated() const { return m_bCreated; }

private:
    QFont m_font;
    QString m_strFace = QStringLiteral("Arial");
    int m_nSize = 80;
    double m_dScale = 1.0;
    bool m_bCreated = false;
};
