#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <qqmlintegration.h>

// One home-screen main button. `callBack` is the action the home screen runs on a tap while the
// button is active (None for a button that never acts).
class MainButtonModel
{
    Q_GADGET
    QML_VALUE_TYPE(mainButtonModel)
    Q_PROPERTY(bool isActive MEMBER isActive)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool outlined MEMBER outlined)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(Action callBack MEMBER callBack)
public:
    enum class Action { None, Survey, WeighIn, FollowUp, Protocol };
    Q_ENUM(Action)

    bool isActive = false;
    QColor color;
    QString icon;
    bool outlined = false;
    QString title;
    Action callBack = Action::None;

    bool operator==(const MainButtonModel &) const = default;
};
