/*
 * Carries one password sheet from opening to its single end. A press marks it confirmed and hands
 * the input to the callback; sheetClosed() later runs m_onClose only if no press was confirmed.
 * Once m_finished is set, presses and further closes do nothing.
 */
#include "wifipasssheet.h"

WifiPassSheet::WifiPassSheet(const QString &ssid, std::function<void()> onClose,
    std::function<void(const QString &)> onConnect, bool reEnterPassword, QObject *parent)
    : QObject(parent)
    , m_ssid(ssid)
    , m_onClose(std::move(onClose))
    , m_onConnect(std::move(onConnect))
    , m_reEnterPassword(reEnterPassword)
{ }

WifiPassSheet::WifiPassSheet(std::function<void()> onClose, JoinByName onJoin, QObject *parent)
    : QObject(parent)
    , m_onClose(std::move(onClose))
    , m_onJoin(std::move(onJoin))
{ }

void WifiPassSheet::setSecurity(int security)
{
    // A value outside Open to Wpa3Personal, such as 3, leaves the choice as it was, which keeps
    // the cast in pressJoin() valid.
    if (security == m_security || security < Open || security > Wpa3Personal)
        return;
    m_security = security;
    emit securityChanged();
}

void WifiPassSheet::pressJoin(const QString &name, const QString &password)
{
    if (m_finished || !m_onJoin || name.trimmed().isEmpty())
        return;
    // Set before the callback, which may close the sheet from inside: sheetClosed() would
    // otherwise run m_onClose as well.
    m_confirmed = true;
    m_onJoin(name, Security(m_security), m_security == Open ? QString() : password);
}

void WifiPassSheet::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    emit passwordHiddenChanged();
}

void WifiPassSheet::pressConnect(const QString &text)
{
    if (m_finished)
        return;
    m_confirmed = true;
    if (m_onConnect)
        m_onConnect(text);
}

void WifiPassSheet::close()
{
    sheetClosed();
}

void WifiPassSheet::sheetClosed()
{
    if (m_finished)
        return;
    // Set before any signal or callback, so a close() made from one of them returns at once and
    // finished() is emitted once.
    m_finished = true;
    if (m_open) {
        m_open = false;
        emit openChanged();
    }
    if (!m_confirmed && m_onClose)
        m_onClose();
    emit finished();
}
