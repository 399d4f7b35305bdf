/*
 * Drives the screen for one question on top of the shared survey controller. open() fixes the
 * question's index and restores its stored answer, choicePressed() edits the selection, and next()
 * hands the selection to the controller and signals which screen follows. The selection is held
 * three times, as selectedAnswers, as flags on the choices and as the question's selectedCount, so
 * code that changes one must change the others. One timer toggles the shake flag and another
 * blocks page changes for a while after a press. The changed() signal tells bound properties to
 * read everything again.
 */
#include "responsescreenstate.h"

#include "diagnostics.h"
#include "question.h"
#include "surveycontroller.h"

#include <QColor>
#include <QVariantMap>

namespace {
double timeScale = 1.0;
int scaled(int ms)
{
    // A small scale can round down to 0, and the lower bound of 1 ms keeps the timers from firing
    // on every pass of the event loop.
    return qMax(1, int(ms * timeScale));
}
} // namespace

void ResponseScreenState::setTimeScaleForTest(double scale)
{
    timeScale = scale;
}

int ResponseScreenState::pageAnimationMs() const
{
    return scaled(pageAnimationDefaultMs);
}

ResponseScreenState::ResponseScreenState(QObject *parent)
    : QObject(parent)
{
    m_jiggleTimer.setInterval(scaled(jiggleMs));
    connect(&m_jiggleTimer, &QTimer::timeout, this, [this] {
        // Once started, the timer keeps ticking after the selection is emptied. The flag then
        // drops to false at the next tick and stays there until something is selected again.
        m_jiggle = selectedAnswers.isEmpty() ? false : !m_jiggle;
        emit changed();
    });
    m_pagingTimer.setSingleShot(true);
    m_pagingTimer.setInterval(scaled(pagingLockMs));
    connect(&m_pagingTimer, &QTimer::timeout, this, [this] {
        m_paging = false;
        emit changed();
    });
}

Question *ResponseScreenState::question() const
{
    // The question this screen opened for, also while "Next" moves the survey on beneath it.
    SurveyController *controller = SurveyController::instance();
    // The pointer leads into the controller's question list, so it must not be kept across a call
    // that adds or removes questions there.
    return m_index >= 0 && m_index < controller->questions.size() ? &controller->questions[m_index]
                                                                  : nullptr;
}

void ResponseScreenState::open()
{
    SurveyController *controller = SurveyController::instance();
    m_index = controller->currentIndex;
    Question *q = question();
    selectedAnswers.clear();
    m_noneSelected = false;
    if (!q) {
        emit changed();
        return;
    }
    // Flags left in the record from an earlier visit are cleared first, since the stored answer
    // alone decides what is selected on opening.
    for (Choices &c : q->choices) {
        c.selected = false;
        if (c.color && !c.argb())
            Diagnostics::line(QStringLiteral("Choice \"%1\" has a colour that is not a number: %2")
                                  .arg(c.label, *c.color));
    }
    // A single-choice question takes back a plain index, while a multiple-choice one takes the
    // whole stored list. With no stored answer the selection stays empty.
    if (!q->isMultipleChoice()) {
        if (controller->currentIndex < controller->answers.size()) {
            if (const int *index
                = std::get_if<int>(&controller->answers.at(controller->currentIndex)))
                selectedAnswers.append(*index);
        }
    } else if (const std::optional<QList<int>> stored = controller->getCurrentAnswers()) {
        selectedAnswers = *stored;
    }
    // Drop anything the question does not offer; the rest stays in agreement with the flags.
    selectedAnswers.removeIf([q](int k) { return k < 0 || k >= q->choices.size(); });
    // Flags, the exclusive marker and the count are all rebuilt from the filtered list, so a
    // dropped index leaves no trace in them.
    for (int k : selectedAnswers) {
        q->choices[k].selected = true;
        if (q->choices.at(k).isExclusive())
            m_noneSelected = true;
    }
    q->selectedCount = int(selectedAnswers.size());
    emit changed();
}

void ResponseScreenState::choicePressed(int k)
{
    if (Question *q = question())
        choicePressed(*q, k);
}

void ResponseScreenState::choicePressed(Question &q, int k)
{
    if (k < 0 || k >= q.choices.size())
        return;
    // Single choice replaces slot 0 instead of toggling, so pressing the selected choice again
    // keeps it selected. The shake is started here just for the first selection.
    if (!q.isMultipleChoice()) {
        for (Choices &c : q.choices)
            c.selected = false;
        if (!selectedAnswers.isEmpty()) {
            selectedAnswers[0] = k;
        } else {
            selectedAnswers.append(k);
            jiggleOn();
        }
        q.choices[k].selected = true;
        q.selectedCount = 1;
        emit changed();
        return;
    }

    Choices &choice = q.choices[k];
    if (choice.selected) {
        // A selected choice can always be taken back (also below the first limit), so the
        // selection, the flags and the count never disagree.
        choice.selected = false;
        --q.selectedCount;
        selectedAnswers.removeAll(k);
        if (choice.isExclusive())
            m_noneSelected = false;
        emit changed();
        return;
    }
    // The upper limit is tested before the exclusive rule. With limits [1, 2] and two choices
    // selected, a third press changes nothing but the message.
    if (q.selectedCount >= q.secondLimit()) {
        emit snackBar(QStringLiteral("Wrong amount of answers selected"));
        emit changed();
        return;
    }
    // While an exclusive choice is selected, other presses are refused until it is taken back.
    if (m_noneSelected) {
        emit snackBar(QStringLiteral("None of the above selected"));
    } else {
        if (choice.isExclusive()) {
            m_noneSelected = true;
            // Each deselected choice lowers the count by one, so it reaches 0 here and 1 after the
            // exclusive choice is added below.
            for (int other : std::as_const(selectedAnswers)) {
                q.choices[other].selected = false;
                --q.selectedCount;
            }
            selectedAnswers.clear();
        }
        choice.selected = true;
        ++q.selectedCount;
        selectedAnswers.append(k);
    }
    if (!selectedAnswers.isEmpty())
        jiggleOn();
    emit changed();
}

void ResponseScreenState::jiggleOn()
{
    // Starting an active timer would restart its interval, so quick presses could keep postponing
    // the shake.
    if (!m_jiggleTimer.isActive())
        m_jiggleTimer.start();
}

void ResponseScreenState::startPagingLock()
{
    m_paging = true;
    m_pagingTimer.start();
}

void ResponseScreenState::previousPage()
{
    if (m_paging)
        return;
    // The lock is taken even when there is no page to move to, so a press at either end also
    // blocks the arrows until the timer fires.
    startPagingLock();
    if (m_page > 0) {
        --m_page;
        m_slideDirection = -1;
    }
    emit changed();
}

void ResponseScreenState::nextPage()
{
    if (m_paging)
        return;
    startPagingLock();
    // A further page exists if the choices run past the current one. With 13 choices, page 0 tests
    // 6 < 13 and page 1 tests 12 < 13, while page 2 tests 18 < 13 and stays.
    if ((m_page + 1) * pageSize < choiceCount()) {
        ++m_page;
        m_slideDirection = 1;
    }
    emit changed();
}

void ResponseScreenState::next()
{
    SurveyController *controller = SurveyController::instance();
    const Question *q = question();
    if (!q)
        return;
    if (selectedAnswers.isEmpty()) {
        emit snackBar(QStringLiteral("Choose an option"));
        return;
    }
    // Storing an answer may add or remove questions, which can invalidate q, so q is not used
    // after this statement.
    const bool stored = q->isMultipleChoice() ? controller->insertAnswers(selectedAnswers)
                                              : controller->insertAnswer(selectedAnswers.first());
    if (!stored)
        return;
    // A null result means that the controller has reached the end and called grading. Its answers
    // are still in place, and showWatchDialog() reads them next.
    if (controller->getNextQuestion()) {
        emit questionRequested();
        return;
    }
    if (controller->showWatchDialog())
        emit watchOfferRequested();
    else
        emit thankYouRequested();
}

QVariantList ResponseScreenState::selectedAnswersList() const
{
    QVariantList list;
    for (int k : selectedAnswers)
        list.append(k);
    return list;
}

QString ResponseScreenState::questionText() const
{
    const Question *q = question();
    return q ? q->question : QString();
}

QString ResponseScreenState::symptom() const
{
    const Question *q = question();
    return q ? q->getSymptom() : QString();
}

bool ResponseScreenState::iconGrid() const
{
    const Question *q = question();
    // The first choice alone decides the layout for the whole question.
    return q && !q->choices.isEmpty() && q->choices.first().icon.has_value();
}

int ResponseScreenState::choiceCount() const
{
    const Question *q = question();
    return q ? int(q->choices.size()) : 0;
}

QVariantList ResponseScreenState::choices() const
{
    QVariantList list;
    const Question *q = question();
    if (!q)
        return list;
    for (qsizetype i = 0; i < q->choices.size(); ++i) {
        const Choices &c = q->choices.at(i);
        const std::optional<quint32> argb = c.argb();
        // The list covers all pages, and "index" is the number choicePressed() expects. An absent
        // or unreadable colour becomes transparent and an absent icon an empty string.
        list.append(QVariantMap {
            { QStringLiteral("index"), int(i) },
            { QStringLiteral("label"), c.label },
            { QStringLiteral("icon"), c.icon.value_or(QString()) },
            { QStringLiteral("color"), argb ? QColor::fromRgba(*argb) : QColor(Qt::transparent) },
            { QStringLiteral("selected"), c.selected },
        });
    }
    return list;
}
