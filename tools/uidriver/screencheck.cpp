#include "screencheck.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>

#include <QColor>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Accepted exceptions: the item (its objectName, or the nearest named ancestor's; a trailing
// '*' matches any ending), the kind of finding ('*' for any), and why it stands.
struct Exception
{
    const char *item;
    const char *kind;
    const char *reason;
};
constexpr Exception exceptions[] = {
    // By design.
    { "padlock", "overlap", "the padlock is a badge drawn on the Wi-Fi signal icon" },

};

bool excepted(const QString &name, const QString &kind)
{
    return std::any_of(std::begin(exceptions), std::end(exceptions), [&](const Exception &e) {
        const QString item = QLatin1String(e.item);
        const bool nameMatches
            = item.endsWith(QLatin1Char('*')) ? name.startsWith(item.chopped(1)) : name == item;
        return nameMatches && (qstrcmp(e.kind, "*") == 0 || kind == QLatin1String(e.kind));
    });
}

// The screen as the user sees it: the shell's turned scene layer when the panel is mounted
// turned (its popups are turned the same way), so "above", "wider" and the scrolling direction
// are the user's, not the panel's. Set for the duration of one check.
const QQuickItem *s_screen = nullptr;

QRectF screenRect(const QQuickItem *item, const QRectF &rect)
{
    return s_screen ? item->mapRectToItem(s_screen, rect) : item->mapRectToScene(rect);
}

QRectF sceneRect(const QQuickItem *item)
{
    return screenRect(item, QRectF(0, 0, item->width(), item->height()));
}

QRectF screenArea(const QQuickWindow *window)
{
    return s_screen ? QRectF(0, 0, s_screen->width(), s_screen->height())
                    : QRectF(0, 0, window->width(), window->height());
}

QString rectText(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(qRound(r.x()))
        .arg(qRound(r.y()))
        .arg(qRound(r.width()))
        .arg(qRound(r.height()));
}

// The nearest objectName on the way up: what a finding is filed under and excepted by.
QString nearestName(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->objectName().isEmpty())
            return i->objectName();
    }
    return QString();
}

// Children in the order they are painted: by z, then in the order they were added.
QList<QQuickItem *> paintOrder(const QQuickItem *item)
{
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
        [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    return children;
}

const QQuickItem *nearestFlickable(const QQuickItem *item)
{
    for (const QQuickItem *i = item->parentItem(); i; i = i->parentItem()) {
        if (i->inherits("QQuickFlickable"))
            return i;
    }
    return nullptr;
}

bool isPopupItem(const QQuickItem *item)
{
    return item->inherits("QQuickPopupItem");
}

// The nearest ancestor that paints what a text is read against: a filled rectangle (a dialog, a
// capsule button, a row) or a popup's frame. Text that spills out of it is lost to the eye even
// where nothing clips it.
const QQuickItem *backgroundOf(const QQuickItem *item)
{
    for (const QQuickItem *a = item->parentItem(); a; a = a->parentItem()) {
        if (isPopupItem(a))
            return a;
        if (a->inherits("QQuickRectangle") && a->width() > 0 && a->height() > 0
            && a->property("color").value<QColor>().alpha() > 0)
            return a;
    }
    return nullptr;
}

bool isText(const QQuickItem *item)
{
    return item->inherits("QQuickText");
}

QString describe(const QQuickItem *item)
{
    if (!item->objectName().isEmpty())
        return item->objectName();
    QString what
        = QString::fromLatin1(item->metaObject()->className()).section(QLatin1Char('_'), 0, 0);
    if (isText(item)) {
        QString text = item->property("text").toString().simplified();
        if (text.size() > 40)
            text = text.left(39) + QChar(0x2026);
        what = QLatin1Char('"') + text + QLatin1Char('"');
    }
    const QString owner = nearestName(item);
    return owner.isEmpty() ? what : what + QStringLiteral(" in ") + owner;
}

double effectiveOpacity(const QQuickItem *item)
{
    double opacity = 1.0;
    for (const QQuickItem *i = item; i; i = i->parentItem())
        opacity *= i->opacity();
    return opacity;
}

bool isAncestor(const QQuickItem *ancestor, const QQuickItem *item)
{
    for (const QQuickItem *i = item ? item->parentItem() : nullptr; i; i = i->parentItem()) {
        if (i == ancestor)
            return true;
    }
    return false;
}

bool signalConnected(const QObject *object, const char *signature)
{
    const int index = object->metaObject()->indexOfSignal(signature);
    if (index < 0)
        return false;
    // isSignalConnected is protected; QML's signal handlers (onClicked: ...) count as receivers.
    // Reached through a member pointer named by a subclass, not by casting the object to a type
    // it is not (undefined behaviour).
    struct Peek : QObject
    {
        using QObject::isSignalConnected;
    };
    constexpr auto isConnected = &Peek::isSignalConnected;
    return (object->*isConnected)(object->metaObject()->method(index));
}

// A control that reacts to a tap: a MouseArea with a handler (a swipe area, one with a drag
// target, is not), a Qt Quick Controls button, or an item with a TapHandler.
bool isTappable(const QQuickItem *item)
{
    if (!item->isEnabled())
        return false;
    if (item->inherits("QQuickMouseArea")) {
        const auto *drag = item->property("drag").value<QObject *>();
        if (drag && drag->property("target").value<QObject *>())
            return false;
        return signalConnected(item, "clicked(QQuickMouseEvent*)")
            || signalConnected(item, "pressed(QQuickMouseEvent*)")
            || signalConnected(item, "released(QQuickMouseEvent*)")
            || signalConnected(item, "pressAndHold(QQuickMouseEvent*)")
            || signalConnected(item, "doubleClicked(QQuickMouseEvent*)");
    }
    if (item->inherits("QQuickAbstractButton"))
        return true;
    const QObjectList children = item->children();
    return std::any_of(children.begin(), children.end(), [](const QObject *child) {
        return child->inherits("QQuickTapHandler") && child->property("enabled").toBool();
    });
}

// The name a screen reader reads for the control: on the tap area itself or on the button it
// fills (up to two levels up, where the control's root item carries it).
bool hasAccessibleName(QQuickItem *item)
{
    int level = 0;
    for (QQuickItem *i = item; i && level < 3; i = i->parentItem(), ++level) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(i);
        if (!iface)
            continue;
        const QAccessible::Role role = iface->role();
        if (role != QAccessible::NoRole && role != QAccessible::Client
            && !iface->text(QAccessible::Name).trimmed().isEmpty())
            return true;
    }
    return false;
}

bool popupIsModal(const QQuickItem *popupItem)
{
    const QObject *popup = popupItem->parent();
    return popup && popup->property("modal").toBool();
}

bool isSnackBar(const QQuickItem *item)
{
    return item->objectName() == QLatin1String("snackBar")
        || item->objectName() == QLatin1String("pageSnackBar");
}

// Qt's on-screen keyboard: its inside is Qt's, but where its keys end up is the page's doing.
bool isKeyboard(const QQuickItem *item)
{
    const QByteArray cls = item->metaObject()->className();
    return cls.startsWith("InputPanel") || cls.contains("QQuickVirtualKeyboard");
}

// A key of the on-screen keyboard (keys carry the key code they type; a filler only pads a
// row and takes no tap).
bool isKey(const QQuickItem *item)
{
    return item->property("key").isValid() && item->width() > 0 && item->height() > 0
        && !QByteArray(item->metaObject()->className()).startsWith("FillerKey");
}

struct Walk
{
    QQuickWindow *window;
    QStringList findings;
    QList<QQuickItem *> texts; // settled texts, for the overlap test
    QList<QQuickItem *> controls; // enabled tappable controls
    QList<QQuickItem *> covers; // snack bars and non-modal popups
    QSet<const QQuickItem *> hidden; // painted over by an opaque full-window screen
    QSet<const QQuickItem *> moving; // moved or faded by an animation that has not ended yet

    static QQuickItem *itemAbove(QObject *object)
    {
        for (QObject *o = object; o; o = o->parent()) {
            if (auto *item = qobject_cast<QQuickItem *>(o))
                return item;
        }
        return nullptr;
    }

    // What is on its way in or out: the targets of a running animation that ends (a page sliding
    // in, a grid fading, a state's transition) and a popup still entering or leaving. A pulse
    // never ends: it is no change on the way, and what it draws is judged as at full strength.
    // A constant partial opacity (a caption at 0.7) is judged like any other.
    void findMoving()
    {
        // Declared objects belong to the window or to the item they are declared in, which need
        // not be their visual parent: look under both.
        QSet<QObject *> all;
        for (QObject *o : window->findChildren<QObject *>())
            all.insert(o);
        const std::function<void(QQuickItem *)> under = [&](QQuickItem *item) {
            for (QObject *o : item->findChildren<QObject *>(Qt::FindDirectChildrenOnly))
                all.insert(o);
            for (QQuickItem *child : item->childItems())
                under(child);
        };
        under(window->contentItem());
        for (QObject *o : std::as_const(all)) {
            if (o->inherits("QQuickPopup")) {
                const auto *content = o->property("contentItem").value<QQuickItem *>();
                if (content && content->parentItem() && o->property("visible").toBool()
                    && !o->property("opened").toBool())
                    moving.insert(content->parentItem());
                continue;
            }
            const bool transition = o->inherits("QQuickTransition");
            if (!transition
                && (!o->inherits("QQuickAbstractAnimation")
                    || (o->parent() && o->parent()->inherits("QQuickAbstractAnimation"))))
                continue;
            if (!o->property("running").toBool() || o->property("paused").toBool())
                continue;
            if (!transition && o->property("loops").toInt() < 0) // Animation.Infinite
                continue;
            QList<QObject *> animations { o };
            animations += o->findChildren<QObject *>();
            bool targeted = false;
            for (QObject *a : std::as_const(animations)) {
                if (auto *target = a->property("target").value<QQuickItem *>()) {
                    moving.insert(target);
                    targeted = true;
                }
            }
            // "on <property>" and Behavior animate the item they are declared in.
            if (!targeted) {
                if (QQuickItem *owner = itemAbove(o->parent()))
                    moving.insert(owner);
            }
        }
    }

    bool isMoving(const QQuickItem *item) const
    {
        for (const QQuickItem *i = item; i; i = i->parentItem()) {
            if (moving.contains(i))
                return true;
        }
        return false;
    }

    // A full-window screen laid over another (a survey screen over the home screen) hides what
    // was painted before it: the last such opaque rectangle is where the visible screen starts.
    void findHidden(QQuickItem *root)
    {
        QList<QQuickItem *> order;
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (!item->isVisible() || item->opacity() <= 0.0)
                return;
            order.append(item);
            for (QQuickItem *child : paintOrder(item))
                collect(child);
        };
        collect(root);
        const QRectF screen = screenArea(window);
        for (int i = order.size() - 1; i > 0; --i) {
            QQuickItem *item = order[i];
            if (item->inherits("QQuickRectangle")
                && item->property("color").value<QColor>().alpha() == 255
                && effectiveOpacity(item) > 0.99 && sceneRect(item).contains(screen)) {
                for (int j = 0; j < i; ++j) {
                    if (!isAncestor(order[j], item))
                        hidden.insert(order[j]);
                }
                return;
            }
        }
    }

    void report(
        const QQuickItem *item, const QString &kind, const QRectF &rect, const QString &detail)
    {
        if (excepted(nearestName(item), kind))
            return;
        findings.append(
            QStringLiteral("%1: %2 at %3: %4").arg(kind, describe(item), rectText(rect), detail));
    }

    QRectF paintedRect(const QQuickItem *text) const
    {
        const double cw = text->property("contentWidth").toDouble();
        const double ch = text->property("contentHeight").toDouble();
        const int h = text->property("effectiveHorizontalAlignment").toInt();
        const int v = text->property("verticalAlignment").toInt();
        double x = 0;
        double y = 0;
        if (h & Qt::AlignRight)
            x = text->width() - cw;
        else if (h & Qt::AlignHCenter)
            x = (text->width() - cw) / 2;
        if (v & Qt::AlignBottom)
            y = text->height() - ch;
        else if (v & Qt::AlignVCenter)
            y = (text->height() - ch) / 2;
        return screenRect(text, QRectF(x, y, cw, ch));
    }

    // The part of an item the user can see: a row scrolled half out of a list is cut at the
    // list's edge, and what lies past that edge overlaps nothing and can be tapped nowhere.
    static QRectF clippedByAncestors(QRectF rect, const QQuickItem *item)
    {
        for (const QQuickItem *a = item->parentItem(); a; a = a->parentItem()) {
            if (a->clip())
                rect = rect.intersected(sceneRect(a));
        }
        return rect;
    }

    QRectF visibleRect(const QQuickItem *text) const
    {
        return clippedByAncestors(paintedRect(text), text);
    }

    void checkText(QQuickItem *text, bool settled)
    {
        const QString content = text->property("text").toString();
        if (content.trimmed().isEmpty())
            return;
        const QRectF box = sceneRect(text);
        const QRectF painted = paintedRect(text);
        const double cw = text->property("contentWidth").toDouble();
        const double ch = text->property("contentHeight").toDouble();
        if (text->property("truncated").toBool())
            report(
                text, QStringLiteral("truncated"), box, QStringLiteral("text cut off or elided"));
        else if (cw > text->width() + 1 || ch > text->height() + 1)
            report(text, QStringLiteral("overflow"), box,
                QStringLiteral("painted text %1x%2 is larger than its box")
                    .arg(qRound(cw))
                    .arg(qRound(ch)));
        // Text in a scrolling list may lie outside the view until the user scrolls to it: the
        // part inside the list, cut in the directions it scrolls, is what must be whole (the
        // list itself lies inside the window and its clips: see visit()).
        if (settled) {
            const std::optional<QRectF> shown = inScrollView(text, painted);
            if (shown)
                checkVisibleArea(text, *shown, QStringLiteral("painted text"), true);
        }
        checkWords(text, content, box);
    }

    // The part of `area` inside every scrolling ancestor, cut only in the directions that
    // ancestor scrolls; none when it is scrolled out of view.
    static std::optional<QRectF> inScrollView(const QQuickItem *item, QRectF area)
    {
        for (const QQuickItem *f = nearestFlickable(item); f; f = nearestFlickable(f)) {
            const QRectF view = sceneRect(f);
            if (f->property("contentHeight").toDouble() > f->height() + 1) {
                area.setTop(std::max(area.top(), view.top()));
                area.setBottom(std::min(area.bottom(), view.bottom()));
            }
            if (f->property("contentWidth").toDouble() > f->width() + 1) {
                area.setLeft(std::max(area.left(), view.left()));
                area.setRight(std::min(area.right(), view.right()));
            }
            if (area.width() <= 0 || area.height() <= 0)
                return std::nullopt;
        }
        return area;
    }

    // What the user must be able to see lies inside the window and inside every ancestor that
    // clips (a list only across the way it scrolls: `area` is already cut along it); a text
    // also inside what it is painted on.
    void checkVisibleArea(
        const QQuickItem *item, const QRectF &area, const QString &what, bool text = false)
    {
        const QRectF screen = screenArea(window);
        if (!screen.adjusted(-1, -1, 1, 1).contains(area)) {
            report(item, QStringLiteral("off-screen"), area,
                what + QStringLiteral(" reaches outside the window"));
            return;
        }
        for (const QQuickItem *a = item->parentItem(); a; a = a->parentItem()) {
            if (!a->clip() || (!text && a->inherits("QQuickFlickable")))
                continue;
            if (!sceneRect(a).adjusted(-1, -1, 1, 1).contains(area)) {
                report(item, QStringLiteral("clipped"), area,
                    what
                        + QStringLiteral(" cut by %1 at %2")
                              .arg(describe(a), rectText(sceneRect(a))));
                return;
            }
        }
        const QQuickItem *background = text ? backgroundOf(item) : nullptr;
        if (background) {
            // Only the part the lists around it show: the background may scroll with the text.
            const std::optional<QRectF> shown = inScrollView(item, sceneRect(background));
            if (shown && !shown->adjusted(-1, -1, 1, 1).contains(area))
                report(item, QStringLiteral("spills"), area,
                    what
                        + QStringLiteral(" spills out of %1 at %2")
                              .arg(describe(background), rectText(*shown)));
        }
    }

    // A wrapping text must break between words only: a word wider than the line is either
    // broken inside (WrapAnywhere, WrapAtWordBoundaryOrAnywhere) or spills over (WordWrap).
    void checkWords(QQuickItem *text, const QString &content, const QRectF &box)
    {
        const int wrap = text->property("wrapMode").toInt();
        if (wrap == 0) // NoWrap: the line itself is checked above
            return;
        if (wrap != 1) // anything but WordWrap may break inside a word
            report(text, QStringLiteral("word-break"), box,
                QStringLiteral("wraps inside words; messages wrap at word boundaries only"));
        if (text->property("fontSizeMode").toInt() != 0) // fitted text: the size is Qt's to find
            return;
        const QFontMetricsF metrics(text->property("font").value<QFont>());
        const double line = text->width() - text->property("leftPadding").toDouble()
            - text->property("rightPadding").toDouble();
        static const QRegularExpression space(QStringLiteral("\\s+"));
        for (const QString &word : content.split(space, Qt::SkipEmptyParts)) {
            if (metrics.horizontalAdvance(word) > line + 0.5) {
                report(text, QStringLiteral("long-word"), box,
                    QStringLiteral("the word \"%1\" (%2 px) is wider than its line (%3 px)")
                        .arg(word.left(40))
                        .arg(qRound(metrics.horizontalAdvance(word)))
                        .arg(qRound(line)));
                break;
            }
        }
    }

    void checkControl(QQuickItem *control)
    {
        const QRectF r = sceneRect(control);
        if (r.width() < ScreenCheck::minTapSide - 0.5 || r.height() < ScreenCheck::minTapSide - 0.5)
            report(control, QStringLiteral("small-target"), r,
                QStringLiteral("tap target smaller than %1 x %1").arg(ScreenCheck::minTapSide));
        if (!hasAccessibleName(control))
            report(control, QStringLiteral("unnamed"), r,
                QStringLiteral("tappable control without an accessible name and role"));
    }

    // The keyboard's keys are judged as controls: whole on the screen and large enough, so a
    // layout that pushes the keyboard past the screen's edge is seen. Their labels are Qt's.
    void visitKeys(QQuickItem *item)
    {
        if (!item->isVisible() || item->opacity() <= 0.0)
            return;
        if (isKey(item)) {
            const QRectF r = sceneRect(item);
            checkVisibleArea(item, r, QStringLiteral("keyboard key"));
            if (r.width() < ScreenCheck::minTapSide - 0.5
                || r.height() < ScreenCheck::minTapSide - 0.5)
                report(item, QStringLiteral("small-target"), r,
                    QStringLiteral("keyboard key smaller than %1 x %1")
                        .arg(ScreenCheck::minTapSide));
            controls.append(item);
            return;
        }
        for (QQuickItem *child : item->childItems())
            visitKeys(child);
    }

    void visit(QQuickItem *item)
    {
        if (!item->isVisible() || item->opacity() <= 0.0)
            return;
        if (isKeyboard(item)) {
            visitKeys(item);
            return;
        }
        if (hidden.contains(item)) {
            for (QQuickItem *child : paintOrder(item))
                visit(child);
            return;
        }
        // Something on its way in or out (a page sliding in, a grid fading out) is not judged
        // where it stands now: its texts are reported as unsettled, and the caller looks again
        // once they have come to rest.
        const bool settled = !isMoving(item);
        if (!settled && isText(item) && !item->property("text").toString().trimmed().isEmpty())
            report(item, QStringLiteral("unsettled"), sceneRect(item),
                QStringLiteral("still moving or fading: look again once it rests"));
        if (settled && item->inherits("QQuickFlickable") && !nearestFlickable(item))
            checkVisibleArea(item, sceneRect(item),
                QStringLiteral("scrolling area (its end cannot be scrolled into view)"));
        if (isText(item))
            checkText(item, settled);
        if (isText(item) && settled && !item->property("text").toString().trimmed().isEmpty())
            texts.append(item);
        if (isTappable(item)) {
            controls.append(item);
            checkControl(item);
        }
        if (isSnackBar(item) || (isPopupItem(item) && !popupIsModal(item)))
            covers.append(item);
        for (QQuickItem *child : paintOrder(item))
            visit(child);
    }

    void overlaps()
    {
        for (int i = 0; i < texts.size(); ++i) {
            const QRectF a = visibleRect(texts[i]);
            for (int j = i + 1; j < texts.size(); ++j) {
                if (isAncestor(texts[i], texts[j]) || isAncestor(texts[j], texts[i]))
                    continue;
                const QRectF both = a.intersected(visibleRect(texts[j]));
                if (both.width() > 1 && both.height() > 1)
                    report(texts[j], QStringLiteral("overlap"), both,
                        QStringLiteral("drawn over %1").arg(describe(texts[i])));
            }
        }
        for (const QQuickItem *cover : std::as_const(covers)) {
            const QRectF c = sceneRect(cover);
            for (QQuickItem *control : std::as_const(controls)) {
                if (isAncestor(cover, control))
                    continue;
                const QRectF both = c.intersected(clippedByAncestors(sceneRect(control), control));
                if (both.width() > 1 && both.height() > 1)
                    report(control, QStringLiteral("covered"), both,
                        QStringLiteral("under %1, which is not modal").arg(describe(cover)));
            }
        }
    }
};

} // namespace

namespace ScreenCheck {

QStringList check(QQuickWindow *window)
{
    Walk walk { window, {}, {}, {}, {}, {}, {} };
    QQuickItem *root = window->contentItem();
    s_screen = nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == QLatin1String("scene"))
            s_screen = child;
    }
    const auto unset = qScopeGuard([] { s_screen = nullptr; });
    // A modal popup hides what lies below it from the user: only it and what lies above it count.
    QQuickItem *overlay = nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (child->inherits("QQuickOverlay"))
            overlay = child;
    }
    QList<QQuickItem *> popups;
    if (overlay) {
        popups = overlay->childItems();
        std::stable_sort(popups.begin(), popups.end(),
            [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    }
    int topModal = -1;
    for (int i = 0; i < popups.size(); ++i) {
        if (isPopupItem(popups[i]) && popups[i]->isVisible() && popupIsModal(popups[i]))
            topModal = i;
    }
    walk.findMoving();
    if (topModal < 0) {
        walk.findHidden(root);
        walk.visit(root);
    } else {
        for (int i = topModal; i < popups.size(); ++i) {
            if (isPopupItem(popups[i]))
                walk.visit(popups[i]);
        }
    }
    walk.overlaps();
    walk.findings.removeDuplicates();
    return walk.findings;
}

} // namespace ScreenCheck
