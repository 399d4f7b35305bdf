#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <qqmlintegration.h>

// State of one open password sheet (`wifiPassBottomSheet`). "Connect" marks the sheet confirmed
// and hands the typed text to `onConnect`, which closes the sheet when it should close. A sheet
// that closes without having been confirmed calls `onClose`, once. The sheet never keeps the text.
class WifiPassSheet : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the Wi-Fi page")
    Q_PROPERTY(QString ssid READ ssid CONSTANT)
    Q_PROPERTY(bool reEnterPassword READ reEnterPassword CONSTANT)
    Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY passwordHiddenChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    // A join by name: the sheet asks for the network's name and security too.
    Q_PROPERTY(bool byName READ byName CONSTANT)
    Q_PROPERTY(int security READ security WRITE setSecurity NOTIFY securityChanged)
public:
    // The securities a network joined by name may have.
    enum Security { Open = 0, Wpa2Personal = 1, Wpa3Personal = 2 };
    Q_ENUM(Security)
    using JoinByName
        = std::function<void(const QString &name, Security security, const QString &password)>;

    // A sheet for a network joined by name; `onJoin` gets what was typed and chosen.
    WifiPassSheet(std::function<void()> onClose, JoinByName onJoin, QObject *parent = nullptr);
    WifiPassSheet(const QString &ssid, std::function<void()> onClose,
        std::function<void(const QString &)> onConnect, bool reEnterPassword,
        QObject *parent = nullptr);

    QString ssid() const { return m_ssid; }
    bool reEnterPassword() const { return m_reEnterPassword; }
    bool passwordHidden() const { return m_passwordHidden; }
    bool isOpen() const { return m_open; }
    bool byName() const { return bool(m_onJoin); }
    int security() const { return m_security; }
    void setSecurity(int security);

    // The eye button.
    Q_INVOKABLE void togglePasswordHidden();
    // "Connect" with the field's text, whatever its length.
    Q_INVOKABLE void pressConnect(const QString &text);
    // "Connect" on a sheet for a network joined by name (a name is needed).
    Q_INVOKABLE void pressJoin(const QString &name, const QString &password);
    // The view reports that the sheet has closed (close button, tap outside, or close()).
    Q_INVOKABLE void sheetClosed();
    // Closes the sheet (the view follows `open`).
    void close();

signals:
    void passwordHiddenChanged();
    void openChanged();
    void securityChanged();
    // Emitted once when the sheet has closed, however; the owner then lets it go.
    void finished();

private:
    QString m_ssid;
    std::function<void()> m_onClose;
    std::function<void(const QString &)> m_onConnect;
    JoinByName m_onJoin;
    int m_security = Wpa2Personal;
    bool m_reEnterPassword = false;
    bool m_passwordHidden = true;
    bool m_open = true;
    bool m_confirmed = false;
    bool m_finished = false;
};
