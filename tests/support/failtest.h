#pragma once

#include <QByteArray>
#include <QDBusMessage>
#include <QString>
#include <QTest>

#include <cstdio>
#include <cstdlib>

// Fails the running test function from a helper that cannot return early from it. Outside a test
// function (after the last one: the run's result is already made) the process ends with a
// failure of its own.
inline void failTest(const QByteArray &why, const char *file, int line)
{
    if (QTest::currentTestFunction()) {
        QTest::qFail(why.constData(), file, line);
    } else {
        std::fprintf(stderr, "FAIL!  : %s\n", why.constData());
        std::exit(1);
    }
}

// A stand-in answered a test's own call with an error: whatever the test asserts next would be
// judged against a setup that did not happen, so the test fails here.
inline void failOnErrorAnswer(
    const QDBusMessage &reply, const QString &what, const char *file, int line)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    failTest(QStringLiteral("%1 answered %2: %3")
                 .arg(what,
                     reply.type() == QDBusMessage::ErrorMessage ? reply.errorName()
                                                                : QStringLiteral("nothing"),
                     reply.errorMessage())
                 .toLocal8Bit(),
        file, line);
}
