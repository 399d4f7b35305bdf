/*
 * Plays a list of text steps against the running window, one at a time on the event loop.
 * runStep() acts on the step at m_index, then a timer (for a simulator command, the D-Bus reply
 * first) leads to settleAndGrab(), which saves the PNG, checks the screen if asked, advances
 * m_index and calls runStep() again. A step whose item is not ready comes back to runStep() with
 * the same index, and m_waited adds up the time that step has used. Failing only asks the event
 * loop to end, so code that calls fail() must return at once.
 */
#include "tour.h"

#include "clock.h"
#include "diagnostics.h"
#include "preferencesstore.h"
#include "screencheck.h"
#include "uidriver.h"
#include "widgetnavigator.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {
// All in milliseconds. pollMs is both the timer interval and the amount added to m_waited, so
// limits count rounds rather than clock time: 10000 / 50 gives up on the 200th failed try, 40000 /
// 50 on the 800th.
constexpr int pollMs = 50;
constexpr int waitLimitMs = 10000;
constexpr int settleMs = 700;
constexpr int pollLimitMs = 40000;

} // namespace

Tour::Tour(QQuickWindow *window, const QString &outputDir, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_dir(outputDir)
{ }

QStringList Tour::loadSteps()
{
    QFile file(QStringLiteral(":/tour/tour.steps"));
    QStringList steps;
    if (!file.open(QIODevice::ReadOnly))
        return steps;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // A '#' marks a comment only at the start of the trimmed line; further on it stays part of
        // the argument.
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            steps.append(line);
    }
    return steps;
}

// Scrolls the nearest flickable ancestor vertically until the item sits at its middle, or as near
// as the content's ends allow. An item outside a flickable, or already wholly visible from top to
// bottom, is left alone.
void Tour::scrollIntoView(QQuickItem *item)
{
    // On a small screen a list may hold the item below its visible end: scroll it there first,
    // as the user would.
    QQuickItem *flickable = item->parentItem();
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    if (!flickable)
        return;
    const QRectF inView
        = item->mapRectToItem(flickable, QRectF(0, 0, item->width(), item->height()));
    if (inView.top() >= 0 && inView.bottom() <= flickable->height())
        return;
    const qreal contentY = flickable->property("contentY").toReal();
    const qreal contentHeight = flickable->property("contentHeight").toReal();
    const qreal originY = flickable->property("originY").toReal();
    // The resting range of contentY: content starts at originY, which need not be 0, and the
    // margins widen the range at both ends.
    const qreal top = originY - flickable->property("topMargin").toReal();
    const qreal bottom = originY + contentHeight + flickable->property("bottomMargin").toReal()
        - flickable->height();
    // With contentY 100, a view 400 high and the item's centre 450 below the view's top, this
    // gives 100 + 450 - 200 = 350, which puts the centre at 200.
    const qreal wanted = contentY + inView.center().y() - flickable->height() / 2;
    // Content shorter than the view makes bottom less than top (0 + 300 - 400 = -100); qMax keeps
    // the bounds in order, and the list then stays at its top.
    flickable->setProperty("contentY", qBound(top, wanted, qMax(top, bottom)));
    // Runs the event loop so that the list has taken its new position before the caller taps.
    QTest::qWait(50);
}

void Tour::start()
{
    if (!m_dir.mkpath(QStringLiteral("."))) {
        fail(QStringLiteral("cannot create ") + m_dir.path());
        return;
    }
    m_steps = loadSteps();
    if (m_steps.isEmpty()) {
        fail(QStringLiteral("no tour steps"));
        return;
    }
    // Give the first screen its first frame before the first step.
    QTimer::singleShot(settleMs, this, &Tour::runStep);
}

// A retry starts the step again from parsing, so a branch must not retry after doing something
// that cannot be repeated. A branch either falls through to the settle timer at the end, or
// returns after arranging its own continuation or failing.
void Tour::runStep()
{
    if (m_index >= m_steps.size()) {
        Diagnostics::line(QStringLiteral("tour: %1 steps, screenshots in %2")
                              .arg(m_steps.size())
                              .arg(m_dir.absolutePath()));
        if (m_checking) {
            for (const QString &finding : std::as_const(m_findings))
                Diagnostics::line(QStringLiteral("screen check: ") + finding);
            Diagnostics::line(QStringLiteral("screen check at %1x%2: %3 problems on %4 of %5 steps")
                                  .arg(m_window->width())
                                  .arg(m_window->height())
                                  .arg(m_findings.size())
                                  .arg(m_stepsWithFindings)
                                  .arg(m_steps.size()));
        }
        // Findings are gathered only while checking, so without the check a finished walk exits
        // with 0.
        QCoreApplication::exit(m_findings.isEmpty() ? 0 : 1);
        return;
    }
    // value() gives an empty string for a missing word, so a step with just a name does nothing
    // but take a picture. Runs of spaces in the argument shrink to one.
    const QStringList words = m_steps.at(m_index).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString name = words.value(0);
    const QString action = words.value(1);
    const QString arg = words.mid(2).join(QLatin1Char(' '));

    // Books another try of the same step or, once the limit is used up, fails with the reason. The
    // caller has to return right after it, or the step would also go on to its screenshot.
    auto retry = [this, name](const QString &why, int limitMs = waitLimitMs) {
        m_waited += pollMs;
        if (m_waited >= limitMs) {
            fail(QStringLiteral("step %1: %2").arg(name, why));
            return;
        }
        QTimer::singleShot(pollMs, this, &Tour::runStep);
    };

    if (action == QLatin1String("tap") || action == QLatin1String("wait")
        || action == QLatin1String("show")) {
        QQuickItem *item = Ui::shown(m_window, arg);
        if (!item || !item->isEnabled()) {
            retry(arg + QStringLiteral(" not shown"));
            return;
        }
        // "wait" leaves the scroll position as it is; "show" scrolls without tapping.
        if (action != QLatin1String("wait"))
            scrollIntoView(item);
        if (action == QLatin1String("tap"))
            Ui::tap(m_window, item);
    } else if (action == QLatin1String("gone")) {
        if (Ui::shown(m_window, arg)) {
            retry(arg + QStringLiteral(" still shown"));
            return;
        }
    } else if (action == QLatin1String("waitprop")) {
        // waitprop <objectName> <property> <value>: e.g. a main button turning active on a poll.
        // The value is the rest of the line (a message may hold spaces).
        const QStringList parts = arg.split(QLatin1Char(' '));
        // The comparison is on text, so a boolean property is matched by "true" or "false".
        const QString value = parts.mid(2).join(QLatin1Char(' '));
        QQuickItem *item = Ui::shown(m_window, parts.value(0));
        if (!item || item->property(parts.value(1).toUtf8().constData()).toString() != value) {
            // A schedule poll may take its full period.
            retry(arg + QStringLiteral(" not reached"), pollLimitMs);
            return;
        }
    } else if (action == QLatin1String("store")) {
        // store <key> <integer | now+S | now-S>: puts a schedule value into the shell's store,
        // as the survey or the weigh-in would.
        const QStringList parts = arg.split(QLatin1Char(' '));
        const QString value = parts.value(1);
        qint64 ms = value.toLongLong();
        // "now-90" leaves "-90" after the first three characters, which gives the present time
        // less 90000 ms. A plain integer is stored as it stands, in milliseconds.
        if (value.startsWith(QLatin1String("now")))
            ms = Clock::instance()->nowMs() + value.mid(3).toLongLong() * 1000;
        PreferencesStore::instance()->setValue(parts.value(0), ms);
    } else if (action == QLatin1String("store-unwritable")) {
        // store-unwritable on|off: a FIFO in the preferences file's place makes every save fail,
        // as a full or read-only disk does; off takes it away (the next save writes the file).
        const QString path = PreferencesStore::dataDirectory() + QLatin1Char('/')
            + QLatin1String(PreferencesStore::fileName);
        // Needed for "on" too: mkfifo() fails when something already exists at the path.
        QFile::remove(path);
        if (arg == QLatin1String("on")
            && ::mkfifo(QFile::encodeName(path).constData(), 0600) != 0) {
            fail(name + QStringLiteral(": cannot make a FIFO at ") + path);
            return;
        }
    } else if (action == QLatin1String("press-outside")) {
        Ui::tapAt(m_window, QPointF(m_window->width() - 5, 5));
    } else if (action == QLatin1String("raise")) {
        if (arg == QLatin1String("signalStartTest"))
            WidgetNavigator::instance()->raiseStartTest();
        else if (arg == QLatin1String("signalRefreshPref"))
            WidgetNavigator::instance()->raiseRefreshPref();
    } else if (action == QLatin1String("devsim")) {
        // A scenario command for the simulated connectivity manager. The tour goes on once the
        // simulator has taken it: a mistyped command or a missing simulator ends the tour here,
        // not as a screen that silently shows nothing happening.
        QDBusMessage call
            = QDBusMessage::createMethodCall(QStringLiteral("com.Tavra.Connectivity.Manager"),
                QStringLiteral("/com/Tavra/Connectivity/Simulator"),
                QStringLiteral("com.Tavra.Connectivity.Simulator"), QStringLiteral("Command"));
        call << arg;
        // Asynchronous, so the window keeps drawing and handling events while the simulator
        // answers.
        auto *watcher
            = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
        // The lambda runs after runStep() has returned, so name and arg are captured by value. The
        // watcher is freed with deleteLater() because it is still emitting the signal.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, name, arg] {
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            const QString answer = reply.arguments().value(0).toString();
            if (reply.type() != QDBusMessage::ReplyMessage) {
                fail(QStringLiteral("step %1: simulator command \"%2\": %3")
                         .arg(name, arg, reply.errorMessage()));
            } else if (answer.startsWith(QLatin1String("error"))) {
                // An error answer may run over several lines; the first is enough for the log.
                fail(QStringLiteral("step %1: simulator command \"%2\": %3")
                         .arg(name, arg, answer.section(QLatin1Char('\n'), 0, 0)));
            } else {
                QTimer::singleShot(settleMs, this, [this, name] { settleAndGrab(name); });
            }
        });
        // The reply handler books the screenshot. Falling through would book a second one and
        // advance the tour twice.
        return;
    } else if (action == QLatin1String("standin-logind")) {
        // The power steps make logind reboot: go on only when logind is dbusmock's stand-in.
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        // Blocks for up to 5 seconds. A reply without the mock interface's name, an error or
        // timeout included, counts as the real logind and stops the tour.
        const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
        if (!reply.arguments().value(0).toString().contains(
                QLatin1String("org.freedesktop.DBus.Mock"))) {
            fail(QStringLiteral("step %1: logind is not the stand-in; no power steps on a real "
                                "system")
                     .arg(name));
            return;
        }
    } else if (action == QLatin1String("type")) {
        // type <text>: taps the on-screen keyboard's keys, one per character.
        if (!Ui::type(m_window, arg)) {
            fail(QStringLiteral("step %1: a key of \"%2\" is not on the keyboard").arg(name, arg));
            return;
        }
    } else if (action == QLatin1String("keys")) {
        // keys <digits>: taps the lock screen's keypad, key<digit> for each digit.
        for (const QChar ch : arg) {
            // There is no retry here: starting the step again would tap the digits before this one
            // twice. The keypad must already be up, so a step before this one should wait for it.
            QQuickItem *key = Ui::shown(m_window, QStringLiteral("key") + ch);
            if (!key) {
                fail(QStringLiteral("step %1: no key %2 on the keypad").arg(name, QString(ch)));
                return;
            }
            Ui::tap(m_window, key);
            QTest::qWait(Ui::Wait::keystroke);
        }
    } else if (action == QLatin1String("sleep")) {
        // The given time replaces the usual settling time rather than adding to it.
        QTimer::singleShot(arg.toInt(), this, [this, name] { settleAndGrab(name); });
        return;
    } else if (!action.isEmpty()) {
        fail(QStringLiteral("step %1: unknown action %2").arg(name, action));
        return;
    }
    QTimer::singleShot(settleMs, this, [this, name] { settleAndGrab(name); });
}

// Saves the step's picture, judges it when checking is on, and moves to the next step. It may run
// several times for one step; the file name stays the same, so the last picture is the one kept.
void Tour::settleAndGrab(const QString &name)
{
    const QImage image = m_window->grabWindow();
    // Numbers start at 1 and are padded to two digits, so the files sort in step order: index 4
    // with the name "home" gives "05-home.png".
    const QString file = m_dir.filePath(
        QStringLiteral("%1-%2.png").arg(m_index + 1, 2, 10, QLatin1Char('0')).arg(name));
    if (image.isNull() || !image.save(file)) {
        fail(QStringLiteral("step %1: cannot save %2").arg(name, file));
        return;
    }
    if (m_checking) {
        const QStringList found = ScreenCheck::check(m_window);
        // A screen still on its way in or out is grabbed and judged again once it rests.
        if (!found.filter(QRegularExpression(QStringLiteral("^unsettled:"))).isEmpty()
            && m_waited < waitLimitMs) {
            // This adds to the time the step already spent polling. After a step that polled for
            // 12000 ms the screen is judged on the first grab, and whatever is still unsettled is
            // recorded as a finding.
            m_waited += pollMs;
            QTimer::singleShot(pollMs, this, [this, name] { settleAndGrab(name); });
            return;
        }
        for (const QString &finding : found)
            m_findings.append(QStringLiteral("%1 %2: %3").arg(m_index + 1, 3).arg(name, finding));
        // Counts steps, not findings: three findings on one step add three entries to the list but
        // 1 here.
        m_stepsWithFindings += found.isEmpty() ? 0 : 1;
    }
    ++m_index;
    // Gives the next step its full waiting time.
    m_waited = 0;
    // A direct call, yet the stack does not grow from step to step, because runStep() comes back
    // here only through a timer.
    runStep();
}

void Tour::fail(const QString &why)
{
    Diagnostics::line(QStringLiteral("tour failed: ") + why);
    QCoreApplication::exit(1);
}
