#include "passcodeentry.h"

PasscodeEntry::PasscodeEntry(QObject *parent)
    : QObject(parent)
{
    m_shakeTimer.setSingleShot(true);
    m_shakeTimer.setInterval(shakeMs);
    connect(&m_shakeTimer, &QTimer::timeout, this, [this] {
        m_entry.clear();
        emit changed();
    });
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
    // Keys do nothing while the screen shakes, once it is full or after it closed.
    if (!m_open || shaking() || digit < 0 || digit > 9 || m_entry.size() >= m_digits)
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
        m_open = false;
        m_entry.clear();
        emit changed();
        emit closed();
        return;
    }
    m_shakeTimer.start();
    emit changed();
}
