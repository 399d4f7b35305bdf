#pragma once

#include <QObject>
#include <QTimer>
#include <qqmlintegration.h>

// The lock screen's state: a fixed number of digits typed on its own keypad. The last digit
// hands the entry to `entered`; the page answers through verify(): true closes the screen, false
// shakes it for 500 ms and then clears the entry. "cancel" hands over to `cancelled`.
class PasscodeEntry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int digits READ digits WRITE setDigits NOTIFY changed)
    Q_PROPERTY(int filled READ filled NOTIFY changed)
    Q_PROPERTY(bool shaking READ shaking NOTIFY changed)
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
public:
    explicit PasscodeEntry(QObject *parent = nullptr);

    static constexpr int shakeMs = 500;

    int digits() const { return m_digits; }
    void setDigits(int digits);
    int filled() const { return int(m_entry.size()); }
    bool shaking() const { return m_shakeTimer.isActive(); }
    bool isOpen() const { return m_open; }

    Q_INVOKABLE void press(int digit);
    Q_INVOKABLE void backspace();
    Q_INVOKABLE void cancel();
    // The verification stream's next value.
    Q_INVOKABLE void verify(bool valid);

signals:
    void changed();
    void entered(const QString &text);
    void cancelled();
    // Closed after a right entry.
    void closed();

private:
    int m_digits = 6;
    QString m_entry;
    bool m_open = true;
    QTimer m_shakeTimer;
};
