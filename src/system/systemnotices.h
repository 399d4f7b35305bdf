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
    // Shown at once, before messages still waiting (a refusal must not wait behind
    // announcements).
    void postNow(const QString &text) { emit urgentNotice(text); }

signals:
    void notice(const QString &text);
    void urgentNotice(const QString &text);

private:
    SystemNotices() = default;
};
