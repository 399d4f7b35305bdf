#pragma once

#include <QString>

// The schedule operations on the preferences store. Local file work is synchronous, so an
// operation that "completes after the write" has completed when it returns.
namespace Schedule {

inline const QString surveyAt = QStringLiteral("survey_at");
inline const QString crucialSymptomsAt = QStringLiteral("crucial_symptoms_at");
inline const QString crucialSymptoms = QStringLiteral("crucial_symptoms");
inline const QString measureWeightAt = QStringLiteral("measure_weight_at");
inline const QString protocolTill = QStringLiteral("protocol_till");

// "survey_at" = now + 4 days.
bool setNewSurveyDate();
// "crucial_symptoms_at" = 0 with setZero, else now + 2 days.
bool setCrucialSymptomsDate(bool setZero = false);
// "protocol_till" = now + 48 hours, only while no protocol is running.
bool SetProtocolStart();
// "protocol_till" = 0 (on offer), only while no protocol is running.
bool SetProtocolLater();
// False when "protocol_till" is missing; else whether now (ms) is before the stored end.
bool isProtocolRunning();

} // namespace Schedule
