#pragma once

#include <QColor>
#include <QObject>
#include <qqmlintegration.h>

// `StatusState`: what a status indicator shows, with its disc colour.
class StatusState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Value { Good, Warning, Error, Empty };
    Q_ENUM(Value)

    explicit StatusState(QObject *parent = nullptr)
        : QObject(parent)
    { }

    static QColor colorOf(Value state);
    Q_INVOKABLE QColor color(int state) const { return colorOf(Value(state)); }
    static QString name(Value state);
};
