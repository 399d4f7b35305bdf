/*
 * Starts a one-shot timer once QML has finished creating the object, and forwards its timeout as
 * returnHome.
 */
#include "thankyoustate.h"

namespace {
// In milliseconds, read when the timer starts.
int returnDelay = 15000;
}

ThankYouState::ThankYouState(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ThankYouState::returnHome);
}

void ThankYouState::setReturnDelayMsForTest(int ms)
{
    returnDelay = ms;
}

int ThankYouState::returnDelayMs()
{
    return returnDelay;
}

void ThankYouState::componentComplete()
{
    m_timer.start(returnDelay);
}
