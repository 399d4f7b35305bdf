#pragma once

#include <QObject>
#include <qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

// Theme change notifier `currentTheme`: no data of its own; the root object listens and redraws.
class MyTheme : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CurrentTheme)
    QML_SINGLETON
public:
    static MyTheme *instance();
    static MyTheme *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void notify() { emit changed(); }

signals:
    void changed();

private:
    explicit MyTheme(QObject *parent = nullptr)
        : QObject(parent)
    { }
};
