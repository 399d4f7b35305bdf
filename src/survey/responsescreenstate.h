#pragma once

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <qqmlintegration.h>

class Question;

// The response screen of the current question: the selection made on it, the page of choices on
// show and the Next button's shake. The choices' `selected` flags and the question's
// `selectedCount` live in the question record and are kept in agreement with `selectedAnswers`.
class ResponseScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList selectedAnswers READ selectedAnswersList NOTIFY changed)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY changed)
    Q_PROPERTY(bool noneSelected READ noneSelected NOTIFY changed)
    Q_PROPERTY(bool jiggle READ jiggle NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(int slideDirection READ slideDirection NOTIFY changed)
    Q_PROPERTY(bool paging READ paging NOTIFY changed)
    Q_PROPERTY(QString questionText READ questionText NOTIFY changed)
    Q_PROPERTY(QString symptom READ symptom NOTIFY changed)
    Q_PROPERTY(bool iconGrid READ iconGrid NOTIFY changed)
    Q_PROPERTY(int choiceCount READ choiceCount NOTIFY changed)
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    Q_PROPERTY(bool hasPages READ hasPages NOTIFY changed)
    Q_PROPERTY(bool leftArrowLit READ leftArrowLit NOTIFY changed)
    Q_PROPERTY(bool rightArrowLit READ rightArrowLit NOTIFY changed)
    // How long a page of choices takes to slide in or fade out.
    Q_PROPERTY(int pageAnimationMs READ pageAnimationMs CONSTANT)
public:
    static constexpr int pageSize = 6;
    static constexpr int pagingLockMs = 1400;
    static constexpr int jiggleMs = 3000;
    static constexpr int pageAnimationDefaultMs = 1500;

    // Tests run the paging lock, the jiggle and the page animation faster (1.0: as designed);
    // it applies to screens made afterwards.
    static void setTimeScaleForTest(double scale);

    explicit ResponseScreenState(QObject *parent = nullptr);

    QList<int> selectedAnswers;

    // Opening the screen: restore the stored answer of the current question as the selection.
    Q_INVOKABLE void open();
    void choicePressed(Question &question, int k);
    Q_INVOKABLE void choicePressed(int k);
    Q_INVOKABLE void jiggleOn();
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();
    // "Next": store the answer and move on (questionRequested, watchOfferRequested or
    // thankYouRequested), or tell the user why not (snackBar).
    Q_INVOKABLE void next();

    QVariantList selectedAnswersList() const;
    bool nextEnabled() const { return !selectedAnswers.isEmpty(); }
    bool noneSelected() const { return m_noneSelected; }
    bool jiggle() const { return m_jiggle; }
    int page() const { return m_page; }
    int slideDirection() const { return m_slideDirection; }
    bool paging() const { return m_paging; }
    QString questionText() const;
    QString symptom() const;
    bool iconGrid() const;
    int choiceCount() const;
    QVariantList choices() const;
    bool hasPages() const { return choiceCount() > pageSize; }
    bool leftArrowLit() const { return m_page >= 1; }
    bool rightArrowLit() const { return m_page * pageSize + pageSize < choiceCount(); }
    bool jiggleTimerActive() const { return m_jiggleTimer.isActive(); }
    int pageAnimationMs() const;

signals:
    void changed();
    void snackBar(const QString &text);
    void questionRequested();
    void watchOfferRequested();
    void thankYouRequested();

private:
    void startPagingLock();
    Question *question() const;

    int m_index = -1;

    bool m_noneSelected = false;
    bool m_jiggle = false;
    int m_page = 0;
    int m_slideDirection = 1;
    bool m_paging = false;
    QTimer m_jiggleTimer;
    QTimer m_pagingTimer;
};
