/*
 * Collects digits until the entry is full, hands it out, and leaves it standing until verify()
 * brings the answer. The shake timer clears a wrong entry when it ends; the wait timer just
 * refreshes the display, as the wait itself is reckoned by PasscodeBackOff. After a right entry
 * accepted goes out at once, but qrRequested has to wait for screenClosed().
 */
#include "passcodeentry.h"

#include "clock.h"
#include "passcodebackoff.h"

PasscodeEntry::PasscodeEntry(QObject *parent)
    : QObject(parent)
{
    m_shakeTimer.setSingleShot(true);
    m_shakeTimer.setInterval(shakeMs);
    connect(&m_shakeTimer, &QTimer::timeout, this, [this] {
        m_entry.clear();
        emit changed();
    });
    // The seconds left are redrawn every 250 ms while a wait runs, and at once when the clock
    // is moved.
    m_waitTimer.setInterval(250);
    connect(&m_waitTimer, &QTimer::timeout, this, &PasscodeEntry::recheckWait);
    connect(Clock::instance(), &Clock::jumped, this, &PasscodeEntry::recheckWait);
    // A wait from an earlier opening may still be running.
    if (waitSeconds() > 0)
        m_waitTimer.start();
}

void PasscodeEntry::resetWrongEntries()
{
    PasscodeBackOff::clear();
}

int PasscodeEntry::waitSeconds() const
{
    const qint64 left = PasscodeBackOff::waitLeftMs();
    // Rounded up, so 1 ms still shows 1 and 1001 ms shows 2; 0 appears only once digits are taken
    // again.
    return left > 0 ? int((left + 999) / 1000) : 0;
}

void PasscodeEntry::recheckWait()
{
    if (waitSeconds() == 0)
        m_waitTimer.stop();
    // Emitted after the stop too, so that the last redraw shows 0.
    emit changed();
}

void PasscodeEntry::setDigits(int digits)
{
    if (digits < 1 || digits == m_digits)
        return;
    m_digits = digits;
    m_entry.truncate(digits);
    emit changed();
}

void PasscodeEntry::press(int digit)
{
    // Keys do nothing while the screen shakes or waits, once it is full or after it closed.
    if (!m_open || shaking() || waitSeconds() > 0 || digit < 0 || digit > 9
        || m_entry.size() >= m_digits)
        return;
    m_entry.append(QChar(u'0' + digit));
    emit changed();
    if (m_entry.size() == m_digits)
        emit entered(m_entry);
}

void PasscodeEntry::backspace()
{
    if (!m_open || shaking() || m_entry.isEmpty())
        return;
    m_entry.chop(1);
    emit changed();
}

void PasscodeEntry::cancel()
{
    if (!m_open)
        return;
    emit cancelled();
}

void PasscodeEntry::verify(bool valid)
{
    if (!m_open)
        return;
    if (valid) {
        PasscodeBackOff::clear();
        m_waitTimer.stop();
        m_open = false;
        m_accepted = true;
        m_entry.clear();
        emit changed();
        emit accepted();
        return;
    }
    // Counted first, because this call may start the wait asked about next.
    PasscodeBackOff::wrongEntry();
    if (PasscodeBackOff::waitLeftMs() > 0)
        m_waitTimer.start();
    m_shakeTimer.start();
    emit changed();
}

void PasscodeEntry::screenClosed()
{
    // Closing after a cancel asks for nothing, and clearing the flag keeps a second close from
    // asking again.
    if (!m_accepted)
        return;
    m_accepted = false;
    emit qrRequested();
}
