/*
 * Tracks the current settings page and those before it, and leaves the actual switching to a
 * callback that a page switcher registers. pushRoute() stores the old page, runs the callback and
 * then announces the new page. A QML function is wrapped into the C++ form of the callback, so
 * both follow the same ownership rules.
 */
#include "widgetnavigator.h"

#include "diagnostics.h"

#include <QJSEngine>

WidgetNavigator *WidgetNavigator::instance()
{
    static WidgetNavigator *navigator = new WidgetNavigator;
    return navigator;
}

WidgetNavigator *WidgetNavigator::create(QQmlEngine *, QJSEngine *)
{
    // The object is a process-wide static shared with C++, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void WidgetNavigator::pushRoute(const QVariant &page)
{
    if (!m_pageCallback) {
        // Only the settings menu pushes, and it lives inside the switcher that registers the
        // callback; a push without one is a programming error, reported rather than crashing.
        Diagnostics::line(QStringLiteral("pushRoute without a page switcher: ") + page.toString());
        return;
    }
    // The first push has no page to store: after pushing A and then B, the backstack holds A and
    // the current page is B.
    if (m_currentWidget.isValid())
        m_backstack.append(m_currentWidget);
    // While the callback runs, currentWidget still gives the old page.
    m_pageCallback(page);
    m_currentWidget = page;
    emit currentWidgetChanged();
}

void WidgetNavigator::setPageCallback(PageCallback callback, QObject *owner)
{
    // Otherwise the destruction of the previous owner would drop the callback set here.
    disconnect(m_ownerDestroyed);
    m_pageCallback = std::move(callback);
    m_callbackOwner = owner;
    if (owner)
        m_ownerDestroyed
            = connect(owner, &QObject::destroyed, this, [this] { dropPageCallback(); });
    emit pageCallbackChanged();
}

void WidgetNavigator::setPageCallback(const QJSValue &callback, QObject *owner)
{
    // Anything but a function counts as a request to clear, which takes effect just for the
    // registered owner.
    if (!callback.isCallable()) {
        clearPageCallback(owner);
        return;
    }
    setPageCallback(
        [callback](const QVariant &page) mutable {
            QJSEngine *engine = qjsEngine(WidgetNavigator::instance());
            const QJSValue arg = engine ? engine->toScriptValue(page) : QJSValue(page.toString());
            const QJSValue result = callback.call({ arg });
            if (result.isError())
                Diagnostics::line(QStringLiteral("page switch failed: ") + result.toString());
        },
        owner);
}

void WidgetNavigator::clearPageCallback(QObject *owner)
{
    // Only the switcher that registered the callback takes it away.
    if (owner == m_callbackOwner)
        dropPageCallback();
}

// Called directly when the owner is destroyed: QPointers to it are already null when destroyed()
// is emitted, so the comparison in clearPageCallback() would fail.
void WidgetNavigator::dropPageCallback()
{
    disconnect(m_ownerDestroyed);
    m_pageCallback = nullptr;
    m_callbackOwner = nullptr;
    emit pageCallbackChanged();
}

void WidgetNavigator::raiseStartTest()
{
    // Counting up gives a new value on each raise, so bindings on the property notice repeated
    // raises too.
    ++m_signalStartTest;
    emit signalStartTestChanged(m_signalStartTest);
}

void WidgetNavigator::raiseRefreshPref()
{
    ++m_signalRefreshPref;
    emit signalRefreshPrefChanged(m_signalRefreshPref);
}

void WidgetNavigator::resetForTest()
{
    m_currentWidget = {};
    m_backstack.clear();
    disconnect(m_ownerDestroyed);
    m_pageCallback = nullptr;
    m_callbackOwner = nullptr;
    emit currentWidgetChanged();
}
