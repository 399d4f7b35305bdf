#include "dimmerfit.h"

DimmerFit::DimmerFit(QObject *parent)
    : QObject(parent)
{ }

void DimmerFit::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    m_overlay = nullptr;
    // Checked before each frame is drawn: a dimmer made, or resized to the window by Qt, is
    // fitted before it is seen. No item signals: those also fire while the window is torn down.
    if (m_window)
        connect(m_window, &QQuickWindow::afterAnimating, this, &DimmerFit::fitAll);
    emit windowChanged();
}

void DimmerFit::fitAll()
{
    if (!m_window)
        return;
    // The overlay is made with the first popup.
    if (!m_overlay) {
        for (QQuickItem *child : m_window->contentItem()->childItems()) {
            if (child->inherits("QQuickOverlay"))
                m_overlay = child;
        }
        if (!m_overlay)
            return;
    }
    for (QQuickItem *child : m_overlay->childItems()) {
        // The popups' own items are laid out by their popups; everything else is a dimmer.
        if (!child->inherits("QQuickPopupItem") && child->size() != m_overlay->size())
            child->setSize(m_overlay->size());
    }
}
