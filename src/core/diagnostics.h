#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

// The shell's diagnostics are plain lines on standard output, without level or time stamp.
// Everything goes through here so nothing bypasses the rule that secrets are never printed, and
// so tests can watch the lines. A line often carries outside text (a network name, a device
// name, a service's error): it is printed as one line whatever it holds, with control characters
// written as escapes, so no name can split a line or forge one.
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
    // For problems that outside input can repeat at any rate (a peer's bad signal): the first is
    // printed; those that follow within the repeat window are counted, and at the window's end
    // the latest is printed once with their number ("… 120 more since the last report"). A
    // repeating problem so costs one line per window, and none is lost from the count.
    static void lineCounted(const QString &subject, const QString &text);
    static int repeatWindowMs() { return s_repeatWindowMs; }
    static void setRepeatWindowMs(int ms) { s_repeatWindowMs = ms; }

    // `text` as one printable line: C0 and C1 control characters, DEL, the line and paragraph
    // separators and unpaired surrogates become escapes (\n, \r, \t, \x1b, \u2028, \ud800).
    static QString oneLine(const QString &text);
    // Outside bytes meant as UTF-8 (a network name) as text for a line: valid UTF-8 as itself,
    // each byte that is not part of valid UTF-8 as \xNN, control characters as in oneLine().
    static QString fromOutsideBytes(const QByteArray &bytes);

    Q_INVOKABLE void print(const QString &text) { line(text); }

signals:
    void printed(const QString &text);

private:
    explicit Diagnostics(QObject *parent = nullptr)
        : QObject(parent)
    { }
    void endOfWindow(const QString &subject);

    struct Repeat
    {
        QString latest;
        qint64 more = 0;
    };
    QHash<QString, QString> m_lastOfSubject;
    QHash<QString, Repeat> m_repeats;
    static inline int s_repeatWindowMs = 60 * 1000;
};
