#pragma once

#include <QObject>
#include <QVariantList>
#include <qqmlintegration.h>

// `PowerWidget`: the power page's two rows. A tap shows the row's message on the shell-wide
// snack bar (SystemNotices) and, 5 s later, asks logind to reboot or power off. The wait belongs
// to `login1Client`, not to the page, so leaving the page or closing the settings does not
// cancel it. There is no confirmation and no way back.
class PowerWidget : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
public:
    explicit PowerWidget(QObject *parent = nullptr);

    static void setDelayMs(int ms);
    static int delayMs();

    // {first: icon, second: label} per row.
    QVariantList rows() const;

    Q_INVOKABLE void tap(int row);
};
