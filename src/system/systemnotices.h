#pragma once

#include <QObject>
#include <qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

// `SystemNotices`: messages for the shell-wide snack bar, for what must reach the user after
// the page that asked has gone (a power request outlives the settings popup).
class SystemNotices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static SystemNotices *instance();
    static SystemNotices *create(QQmlEngine *, QJSEngine *);

    void post(const QString &text) { emit notice(text); }

signals:
    void notice(const QString &text);

private:
    SystemNotices() = default;
};
