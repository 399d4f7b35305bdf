#pragma once

#include <QList>
#include <variant>

// One stored answer: a choice index for a single-choice question, a list of distinct choice
// indexes (in selection order) for a multiple-choice question.
using Answer = std::variant<int, QList<int>>;
