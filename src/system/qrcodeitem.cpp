/*
 * Encodes a text into a grid of modules once per change and paints that grid on demand. A new text
 * is encoded before textChanged goes out, so listeners already read the new version, size and
 * error correction. Margin and colour only cause a repaint, as the stored modules do not depend on
 * them.
 */
#include "qrcodeitem.h"

#include "diagnostics.h"

#include <QPainter>
#include <cmath>
#include <qrcodegen/qrcodegen.hpp>

QrCodeItem::QrCodeItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // Module edges on whole pixels: no smoothing.
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    encode();
    emit textChanged();
    update();
}

void QrCodeItem::setMargin(qreal margin)
{
    if (qFuzzyCompare(margin, m_margin))
        return;
    m_margin = margin;
    emit marginChanged();
    update();
}

void QrCodeItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void QrCodeItem::encode()
{
    // Reset first, so that an empty text or a failed encoding leaves the "no code" state: with
    // size 0, paint() draws nothing.
    m_version = 0;
    m_ecc = -1;
    m_size = 0;
    m_modules.clear();
    if (m_text.isEmpty())
        return;
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    const QByteArray utf8 = m_text.toUtf8();
    try {
        const std::vector<QrSegment> segments = QrSegment::makeSegments(utf8.constData());
        // -1 lets the library choose the mask; false turns off boosting, which would otherwise
        // raise the level above LOW whenever the chosen version has room.
        const QrCode code = QrCode::encodeSegments(
            segments, QrCode::Ecc::LOW, QrCode::MIN_VERSION, QrCode::MAX_VERSION, -1, false);
        m_version = code.getVersion();
        m_ecc = int(code.getErrorCorrectionLevel());
        m_size = code.getSize();
        m_modules.resize(size_t(m_size) * size_t(m_size));
        for (int y = 0; y < m_size; ++y) {
            for (int x = 0; x < m_size; ++x)
                m_modules[size_t(y) * size_t(m_size) + size_t(x)] = code.getModule(x, y);
        }
    } catch (const std::exception &e) {
        Diagnostics::line(QStringLiteral("QR code: cannot encode %1 characters: %2")
                              .arg(m_text.size())
                              .arg(QString::fromLatin1(e.what())));
    }
}

void QrCodeItem::paint(QPainter *painter)
{
    if (m_size == 0)
        return;
    const qreal side = qMin(width(), height()) - 2 * m_margin;
    if (side <= 0)
        return;
    // The code fills the square inside the margin; module edges are snapped to whole pixels so
    // every module is a sharp square of 2 or 3 pixels rather than a blurred fraction.
    const qreal module = side / m_size;
    const qreal left = (width() - side) / 2;
    const qreal top = (height() - side) / 2;
    // Neighbouring modules round the same shared edge, so there is neither a gap nor an overlap
    // between them. With a side of 100, 21 modules and origin 0, a module is 4.76 wide: the edges
    // fall on 0, 5, 10 and 14, giving widths of 5, 5 and 4.
    auto edge = [module](qreal origin, int i) { return std::round(origin + i * module); };
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    for (int y = 0; y < m_size; ++y) {
        const qreal y0 = edge(top, y);
        const qreal y1 = edge(top, y + 1);
        for (int x = 0; x < m_size; ++x) {
            if (!m_modules[size_t(y) * size_t(m_size) + size_t(x)])
                continue;
            const qreal x0 = edge(left, x);
            painter->drawRect(QRectF(x0, y0, edge(left, x + 1) - x0, y1 - y0));
        }
    }
}
