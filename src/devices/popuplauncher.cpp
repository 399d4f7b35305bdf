/*
 * Creates a popup from a QML file in the module's resources, with the engine and QML context of
 * the item it is opened for, and then invokes its open method. A missing engine or a failed
 * creation is logged and gives null, which callers must check.
 */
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
    QQuickItem *host = context->window() ? context->window()->contentItem() : context;
    // Inserted last, so it replaces any parent the caller passed.
    initial.insert(QStringLiteral("parent"), QVariant::fromValue(host));
    QObject *popup = component.createWithInitialProperties(initial, qmlContext(context));
    if (!popup) {
        Diagnostics::line(
            QStringLiteral("cannot show %1: %2").arg(qmlFile, component.errorString().trimmed()));
        return nullptr;
    }
    // The created object belongs to the caller; without this parent nothing would delete it with
    // the item.
    popup->setParent(context);
    QMetaObject::invokeMethod(popup, "open");
    return popup;
}
