#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

// The shell's diagnostics are plain lines on standard output, without level or time stamp.
// Everything goes through here so nothing bypasses the rule that secrets are never printed, and
// so tests can watch the lines.
class Diagnostics : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Diagnostics)
    QML_SINGLETON
public:
    static Diagnostics *instance();
    static Diagnostics *create(QQmlEngine *, QJSEngine *);
    static void line(const QString &text);
    // For problems met again at every run of a periodic task: the line is printed only when it
    // differs from the last one printed for the same subject, so each distinct problem appears
    // once until it changes.
    static void lineOnce(const QString &subject, const QString &text);
    // The subject's problem is gone; its next problem is printed again.
    static void resolved(const QString &subject);
    Q_INVOKABLE void print(const QString &text) { line(text); }

signals:
    void printed(const QString &text);

private:
    explicit Diagnostics(QObject *parent = nullptr)
        : QObject(parent)
    { }

    QHash<QString, QString> m_lastOfSubject;
};
