#pragma once

#include <QQuickPaintedItem>
#include <qqmlintegration.h>
#include <vector>

// A QR code painted as square black modules on a transparent background, with an empty margin
// on every side. Error-correction level L exactly (no boosting) and the smallest version that
// holds the text, so a scanner at arm's length reads the largest modules possible.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int version READ version NOTIFY textChanged)
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)
    // 0 = L, 1 = M, 2 = Q, 3 = H; -1 without a code.
    Q_PROPERTY(int errorCorrection READ errorCorrection NOTIFY textChanged)
public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // 0 when there is no code (empty or too long a text).
    int version() const { return m_version; }
    int moduleCount() const { return m_size; }
    int errorCorrection() const { return m_ecc; }
    bool module(int x, int y) const { return m_modules[size_t(y) * size_t(m_size) + size_t(x)]; }

    void paint(QPainter *painter) override;

signals:
    void textChanged();
    void marginChanged();
    void colorChanged();

private:
    void encode();

    QString m_text;
    qreal m_margin = 10;
    QColor m_color = Qt::black;
    int m_version = 0;
    int m_ecc = -1;
    int m_size = 0;
    std::vector<bool> m_modules;
};
