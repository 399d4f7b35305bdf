#pragma once

#include "cloudqrdata.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>
#include <optional>
#include <qqmlintegration.h>

class ComTavraConnectivityManager;
class DeviceConfig;

// `AboutWidget`: the about page's four rows and their staged fills, counted from start():
// the device id at once, the shell version after 1 s, the service's "Version" read after 1.5 s,
// and the cloud row after 3 s (`cloudReady`). A tap on the cloud row once it is ready asks for
// the lock screen; the passcode entered there is checked here and the result sent back on the
// page's verification stream (`verification`). Every timer and reply has this object as its
// context: closing the page drops what is still pending.
class AboutWidget : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Rows as {icon, label, value, valueIcon, filled, action}; see rows().
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool cloudReady READ cloudReady NOTIFY rowsChanged)
    Q_PROPERTY(QString cloudQrData READ cloudQrData CONSTANT)
public:
    // "v" and the project's version, from the build.
    static const QString shellVersion;

    explicit AboutWidget(QObject *parent = nullptr);
    AboutWidget(ComTavraConnectivityManager *manager, QString machineId, QString passcode,
        CloudQrData cloud, QObject *parent = nullptr);
    AboutWidget(ComTavraConnectivityManager *manager, const DeviceConfig &config,
        QObject *parent = nullptr);

    // Scale of the staged delays (1 = 1 s, 1.5 s, 3 s); tests shorten them.
    static void setTimeScale(double scale);
    static double timeScale();
    // The three staged delays at the present scale: shell version, service version, cloud row.
    static QList<int> stageDelaysMs();

    QVariantList rows() const;
    bool cloudReady() const { return m_cloudReady; }
    QString cloudQrData() const { return m_cloud.text; }
    QString deviceId() const { return m_deviceId; }
    std::optional<QString> serviceVersion() const { return m_serviceVersion; }
    std::optional<QString> shellVersionShown() const { return m_shellVersion; }

    void start();
    // Row 1: the last four characters of the machine id.
    void loadMachineId();
    // Tap on the cloud row.
    Q_INVOKABLE void _connectCloudQR();
    // The lock screen's two callbacks.
    Q_INVOKABLE void _onPasscodeEntered(const QString &text);
    Q_INVOKABLE void _onPasscodeCancelled();

    void classBegin() override { }
    void componentComplete() override { start(); }

signals:
    void rowsChanged();
    // Open the lock screen (`_showLockScreen`).
    void _showLockScreen();
    // The verification stream: true closes the lock screen, false shakes and clears it.
    void verification(bool valid);
    // Close the lock screen without a result ("cancel").
    void lockScreenCancelled();

private:
    ComTavraConnectivityManager *m_manager = nullptr;
    QString m_machineId;
    QString m_passcode;
    CloudQrData m_cloud;
    bool m_started = false;
    QString m_deviceId;
    std::optional<QString> m_shellVersion;
    std::optional<QString> m_serviceVersion;
    bool m_cloudReady = false;
    bool m_cloudShown = false;
};
