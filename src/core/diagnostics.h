#pragma once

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
    Q_INVOKABLE void print(const QString &text) { line(text); }

signals:
    void printed(const QString &text);

private:
    explicit Diagnostics(QObject *parent = nullptr)
        : QObject(parent)
    { }
};
