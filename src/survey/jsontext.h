#pragma once

#include <QJsonValue>
#include <QString>

// Text forms for diagnostics: a value as the survey data's authors read it ("null" for nothing,
// whole numbers without a decimal point, lists and maps as "[a, b]" and "{k: v}").
namespace JsonText {

QString of(const QJsonValue &value);
QString number(double value);

} // namespace JsonText
