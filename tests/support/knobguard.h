#pragma once

#include <utility>

// Sets a test-only static knob (a delay, a time scale) for one scope and puts the old value
// back when the scope ends, also when a check fails and returns early.
//   KnobGuard delay(&PowerWidget::setDelayMs, PowerWidget::delayMs(), 300);
template<typename T>
class KnobGuard
{
public:
    using Setter = void (*)(T);
    KnobGuard(Setter set, T old, T value)
        : m_set(set)
        , m_old(std::move(old))
    {
        m_set(value);
    }
    ~KnobGuard() { m_set(m_old); }
    KnobGuard(const KnobGuard &) = delete;
    KnobGuard &operator=(const KnobGuard &) = delete;

private:
    Setter m_set;
    T m_old;
};
