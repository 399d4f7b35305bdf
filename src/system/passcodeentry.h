#pragma once

#include "passcodebackoff.h"

#include <QObject>
#include <QTimer>
#include <qqmlintegration.h>

// The lock screen's state, from opening to closing: a fixed number of digits typed on its own
// keypad. The last digit hands the entry to `entered`; the page answers through verify(): true
// accepts it (the screen closes, and once it has closed `qrRequested` follows), false shakes it
// for 500 ms and then clears the entry. "cancel" hands over to `cancelled`.
//
// Guessing is slowed down: after five wrong entries in a row each further wrong entry makes the
// keypad wait, 1 s doubling up to 60 s, with the seconds left in `waitSeconds`; a right entry
// resets the count. The count belongs to the device, not to one opening of the screen nor to one
// run of the shell: closing and reopening, a restart or a reboot does not skip a wait
// (PasscodeBackOff keeps it on disk). Within a boot waits run on the Clock's monotonic count, so
// a wall-clock step (NTP or the RTC at the first network join) neither stretches nor skips one.
class PasscodeEntry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int digits READ digits WRITE setDigits NOTIFY changed)
    Q_PROPERTY(int filled READ filled NOTIFY changed)
    Q_PROPERTY(bool shaking READ shaking NOTIFY changed)
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(int waitSeconds READ waitSeconds NOTIFY changed)
public:
    explicit PasscodeEntry(QObject *parent = nullptr);

    static constexpr int shakeMs = 500;
    static constexpr int freeWrongEntries = PasscodeBackOff::freeWrongEntries;
    static constexpr int maxWaitMs = PasscodeBackOff::maxWaitMs;

    int digits() const { return m_digits; }
    void setDigits(int digits);
    int filled() const { return int(m_entry.size()); }
    bool shaking() const { return m_shakeTimer.isActive(); }
    bool isOpen() const { return m_open; }
    // Seconds the keypad still waits after too many wrong entries (0: it takes digits).
    int waitSeconds() const;

    Q_INVOKABLE void press(int digit);
    Q_INVOKABLE void backspace();
    Q_INVOKABLE void cancel();
    // The verification stream's next value.
    Q_INVOKABLE void verify(bool valid);
    // The screen (a popup) has finished closing.
    Q_INVOKABLE void screenClosed();

    // Forget the wrong entries counted so far, on disk too (tests).
    static void resetWrongEntries();

signals:
    void changed();
    void entered(const QString &text);
    void cancelled();
    // A right entry: the screen closes itself.
    void accepted();
    // The screen has closed after a right entry: show what it guarded.
    void qrRequested();

private:
    void recheckWait();

    int m_digits = 6;
    QString m_entry;
    bool m_open = true;
    bool m_accepted = false;
    QTimer m_shakeTimer;
    QTimer m_waitTimer;
};
