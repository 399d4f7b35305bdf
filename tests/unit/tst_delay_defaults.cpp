#include "aboutwidget.h"
#include "deviceswidget.h"
#include "measuringweightdialog.h"
#include "powerwidget.h"
#include "snackbarqueue.h"
#include "thankyoustate.h"

#include <QTest>

// Every other test shortens the pages' delays through their knobs, so a wrong default would pass
// them all: here each knob is read untouched, against the delay the user is meant to see.
class TestDelayDefaults : public QObject
{
    Q_OBJECT
private slots:
    void defaults_data()
    {
        QTest::addColumn<int>("actual");
        QTest::addColumn<int>("expected");
        const QList<int> about = AboutWidget::stageDelaysMs();
        QTest::newRow("measuring dialog closes after a complete reading")
            << MeasuringWeightDialog::autoCloseMs() << 20000;
        QTest::newRow("measuring dialog ticks") << MeasuringWeightDialog::tickMs() << 1000;
        QTest::newRow("devices page wait") << DevicesWidget::delayMs() << 3000;
        QTest::newRow("snack bar shown") << SnackBarQueue::durationMs() << 4000;
        QTest::newRow("thank-you returns home") << ThankYouState::returnDelayMs() << 15000;
        QTest::newRow("about: shell version") << about.value(0) << 1000;
        QTest::newRow("about: service version") << about.value(1) << 1500;
        QTest::newRow("about: cloud row") << about.value(2) << 3000;
        // Each tap arms its own full wait (tst_settings_pages sees two of 5000 ms), so the second
        // call follows the first as long after it as the taps were apart.
        QTest::newRow("power action") << PowerWidget::delayMs() << 5000;
    }
    void defaults()
    {
        QFETCH(int, actual);
        QFETCH(int, expected);
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(TestDelayDefaults)
#include "tst_delay_defaults.moc"
