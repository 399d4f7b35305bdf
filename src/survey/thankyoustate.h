#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <qqmlintegration.h>

// The thank-you screen returns home by itself a while after it is first shown.
class ThankYouState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
public:
    explicit ThankYouState(QObject *parent = nullptr);
    static void setReturnDelayMsForTest(int ms);
    static int returnDelayMs();

    void classBegin() override { }
    void componentComplete() override;

signals:
    void returnHome();

private:
    QTimer m_timer;
};
