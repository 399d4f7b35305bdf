#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

// `widgetNavigator`: the settings page navigator and the two global signals. A raise increments
// the counter and runs every listener synchronously, in the order they connected.
class WidgetNavigator : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(WidgetNavigator)
    QML_SINGLETON
    Q_PROPERTY(QVariant currentWidget READ currentWidget NOTIFY currentWidgetChanged)
    Q_PROPERTY(QVariantList backstack READ backstack NOTIFY currentWidgetChanged)
    Q_PROPERTY(bool hasPageCallback READ hasPageCallback NOTIFY pageCallbackChanged)
    Q_PROPERTY(int signalStartTest READ signalStartTest NOTIFY signalStartTestChanged)
    Q_PROPERTY(int signalRefreshPref READ signalRefreshPref NOTIFY signalRefreshPrefChanged)
public:
    using PageCallback = std::function<void(const QVariant &)>;

    static WidgetNavigator *instance();
    static WidgetNavigator *create(QQmlEngine *, QJSEngine *);

    QVariant currentWidget() const { return m_currentWidget; }
    QVariantList backstack() const { return m_backstack; }
    bool hasPageCallback() const { return bool(m_pageCallback); }
    int signalStartTest() const { return m_signalStartTest; }
    int signalRefreshPref() const { return m_signalRefreshPref; }

    Q_INVOKABLE void pushRoute(const QVariant &page);
    // The page switcher `owner` registers its callback; a newer switcher replaces an older one.
    // The callback is cleared when its owner clears it or is destroyed, never by another owner:
    // a switcher going away after a newer one was shown leaves the newer one's callback.
    void setPageCallback(PageCallback callback, QObject *owner);
    // From QML: the page switcher registers a function taking the page.
    Q_INVOKABLE void setPageCallback(const QJSValue &callback, QObject *owner);
    Q_INVOKABLE void clearPageCallback(QObject *owner);

    Q_INVOKABLE void raiseStartTest();
    Q_INVOKABLE void raiseRefreshPref();

    // For tests only: the navigator otherwise lives, unchanged in shape, for the whole process.
    void resetForTest();

signals:
    void currentWidgetChanged();
    void pageCallbackChanged();
    void signalStartTestChanged(int value);
    void signalRefreshPrefChanged(int value);

private:
    void dropPageCallback();

    explicit WidgetNavigator(QObject *parent = nullptr)
        : QObject(parent)
    { }

    QVariant m_currentWidget;
    QVariantList m_backstack;
    PageCallback m_pageCallback;
    QPointer<QObject> m_callbackOwner;
    QMetaObject::Connection m_ownerDestroyed;
    int m_signalStartTest = 0;
    int m_signalRefreshPref = 0;
};
