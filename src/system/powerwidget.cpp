/*
 * Turns a row number from the power page into two effects read from one table: an announcement
 * posted through SystemNotices and a delayed call handed to Login1Client. Both receivers live for
 * the whole process, so a tap leaves nothing behind in the widget.
 */
#include "powerwidget.h"

#include "login1client.h"
#include "systemnotices.h"

#include <QVariantMap>
#include <iterator>

namespace {
// Shared by every PowerWidget. The "5 seconds" in the snack bar texts below is fixed wording, so
// the default and the texts have to change together.
int s_delayMs = 5000;

struct PowerRow
{
    const char *icon;
    const char *label;
    const char *snackBar;
    const char *method;
};

// A row's index here is both its position in rows() and the number tap() takes.
const PowerRow powerRows[] = {
    { "restart_alt", "Reboot", "Rebooting in 5 seconds", "Reboot" },
    { "power_settings_new", "Shutdown", "Shutting down in 5 seconds", "PowerOff" },
};
} // namespace

PowerWidget::PowerWidget(QObject *parent)
    : QObject(parent)
{ }

void PowerWidget::setDelayMs(int ms)
{
    s_delayMs = ms;
}

int PowerWidget::delayMs()
{
    return s_delayMs;
}

QVariantList PowerWidget::rows() const
{
    QVariantList list;
    for (const PowerRow &row : powerRows)
        list.append(QVariantMap { { QStringLiteral("first"), QString::fromLatin1(row.icon) },
            { QStringLiteral("second"), QString::fromLatin1(row.label) } });
    return list;
}

void PowerWidget::tap(int row)
{
    if (row < 0 || row >= int(std::size(powerRows)))
        return;
    // On the shell-wide snack bar: it stays when the user closes the settings right away.
    SystemNotices::instance()->post(QString::fromLatin1(powerRows[row].snackBar));
    Login1Client::instance()->callLater(QString::fromLatin1(powerRows[row].method), s_delayMs);
}
