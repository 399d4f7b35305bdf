#include "popuplauncher.h"

#include "diagnostics.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

QObject *PopupLauncher::open(
    QQuickItem *context, const QString &qmlFile, const QVariantMap &properties)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine) {
        Diagnostics::line(QStringLiteral("cannot show %1: no screen to show it on").arg(qmlFile));
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tavra/Devices/") + qmlFile));
    QVariantMap initial = properties;
    // Laid out in the screen that holds the context: the item right under the window's content
    // item. On a panel mounted turned that layer, not the window, has the screen's size.
    QQuickItem *host = context;
    const QQuickItem *top = context->window() ? context->window()->contentItem() : nullptr;
    while (host->parentItem() && host->parentItem() != top)
        host = host->parentItem();
    initial.insert(QStringLiteral("parent"), QVariant::fromValue(host));
    QObject *popup = component.createWithInitialProperties(initial, qmlContext(context));
    if (!popup) {
        Diagnostics::line(
            QStringLiteral("cannot show %1: %2").arg(qmlFile, component.errorString().trimmed()));
        return nullptr;
    }
    popup->setParent(context);
    QMetaObject::invokeMethod(popup, "open");
    return popup;
}
