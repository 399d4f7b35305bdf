/*
 * Finds items by walking the Qt Quick item tree, taps them with simulated mouse clicks, and polls
 * ScreenCheck until its findings show the screen at rest. Lookups given a window start at its
 * contentItem; tap by name and type build on them and end in tapAt. The waits keep the event loop
 * running, so bindings and animations advance between polls.
 */
#include "uidriver.h"

#include "screencheck.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

namespace {

QQuickItem *search(QQuickItem *from, const QString &name, bool opaqueOnly)
{
    // Opacity is tested at each level because a child's own opacity() stays 1 under a parent at 0;
    // stopping at the parent rules out its whole subtree.
    if (!from || !from->isVisible() || (opaqueOnly && from->opacity() <= 0.0))
        return nullptr;
    if (from->objectName() == name)
        return from;
    // Depth first in childItems order, so among duplicate names a parent wins over its descendants
    // and an earlier branch over a later one.
    for (QQuickItem *child : from->childItems()) {
        if (QQuickItem *found = search(child, name, opaqueOnly))
            return found;
    }
    return nullptr;
}

bool unsettled(const QStringList &findings)
{
    static const QRegularExpression moving(QStringLiteral("^unsettled:"));
    return !findings.filter(moving).isEmpty();
}

} // namespace

namespace Ui {

QQuickItem *find(QQuickItem *from, const QString &name)
{
    return search(from, name, false);
}

QQuickItem *find(QQuickWindow *window, const QString &name)
{
    return find(window->contentItem(), name);
}

QQuickItem *shown(QQuickItem *from, const QString &name)
{
    return search(from, name, true);
}

QQuickItem *shown(QQuickWindow *window, const QString &name)
{
    return shown(window->contentItem(), name);
}

QQuickItem *findKey(QQuickItem *from, const QString &text)
{
    if (!from || !from->isVisible())
        return nullptr;
    // The match is case-sensitive: "a" is not found while the key's text is "A".
    if (from->property("key").isValid() && from->property("text").toString() == text)
        return from;
    for (QQuickItem *child : from->childItems()) {
        if (QQuickItem *found = findKey(child, text))
            return found;
    }
    return nullptr;
}

QString text(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = find(window, name);
    return item ? item->property("text").toString() : QStringLiteral("<not shown>");
}

QPointF centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

void tapAt(QQuickWindow *window, QPointF scenePos)
{
    // toPoint rounds to whole pixels: an item 45 wide at x 10 has its centre at 32.5 and is
    // clicked at 33.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, scenePos.toPoint());
}

void tap(QQuickWindow *window, QQuickItem *item)
{
    tapAt(window, centreOf(item));
}

bool tap(QQuickWindow *window, const QString &name, int timeoutMs)
{
    QQuickItem *item = shown(window, name);
    if (!item) {
        // The condition also assigns item, so a successful wait leaves it pointing at what is
        // tapped below.
        if (!QTest::qWaitFor([&] { return (item = shown(window, name)) != nullptr; }, timeoutMs)) {
            qWarning() << "not shown:" << name;
            return false;
        }
        // Only once it has been laid out and drawn, as a user would.
        QTest::qWait(Wait::frame);
    }
    tap(window, item);
    QCoreApplication::processEvents();
    return true;
}

bool type(QQuickWindow *window, const QString &text)
{
    for (const QChar ch : text) {
        QQuickItem *key = findKey(window->contentItem(), QString(ch));
        if (!key) {
            qWarning() << "no key on the keyboard:" << QString(ch);
            return false;
        }
        tap(window, key);
        QTest::qWait(Wait::keystroke);
    }
    return true;
}

bool settled(QQuickWindow *window, int timeoutMs)
{
    // Other findings do not hold this up; only judged fails on them.
    return QTest::qWaitFor([&] { return !unsettled(ScreenCheck::check(window)); }, timeoutMs);
}

bool judged(QQuickWindow *window, QString *findings)
{
    QStringList found;
    // Each poll overwrites found, so after a timeout the unsettled lines remain and the result is
    // false.
    QTest::qWaitFor([&] { return !unsettled(found = ScreenCheck::check(window)); }, Wait::settled);
    *findings = found.join(QLatin1Char('\n'));
    return found.isEmpty();
}

bool grab(QQuickWindow *window, const QString &path)
{
    // A folder that cannot be made shows up as a failed save.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QImage image = window->grabWindow();
    return !image.isNull() && image.save(path);
}

} // namespace Ui
