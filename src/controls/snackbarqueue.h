#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <qqmlintegration.h>

// Snack bars of one page, shown one after the other: each message for `durationMs` (4 s) unless
// dismissed (a swipe down) earlier; a message that comes while another shows waits its turn.
class SnackBarQueue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY currentChanged)
    Q_PROPERTY(int pending READ pending NOTIFY currentChanged)
public:
    explicit SnackBarQueue(QObject *parent = nullptr);

    static void setDurationMs(int ms);
    static int durationMs();

    QString text() const { return m_text; }
    bool shown() const { return m_shown; }
    int pending() const { return int(m_waiting.size()); }

    Q_INVOKABLE void show(const QString &text);
    // A message that must not wait (the outcome of what an earlier message announced): shown at
    // once in place of the one showing; the waiting ones follow it.
    Q_INVOKABLE void showNow(const QString &text);
    Q_INVOKABLE void dismiss();

signals:
    void currentChanged();

private:
    void next();

    QStringList m_waiting;
    QString m_text;
    bool m_shown = false;
    QTimer m_timer;
};
