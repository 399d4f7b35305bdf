#pragma once

#include <QList>
#include <variant>

// One stored answer: a choice index for a single-choice question, a list of distinct choice
// indexes (in selection order) for a multiple-choice question. Entry i always belongs to the
// question at position i; std::monostate holds the place of a question not answered yet that
// stands before answered ones (a follow-up inserted after the user went back).
using Answer = std::variant<std::monostate, int, QList<int>>;

inline bool isAnswered(const Answer &answer)
{
    return !std::holds_alternative<std::monostate>(answer);
}
