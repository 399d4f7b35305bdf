// Median cost of one set-one-value (one atomic write of the whole file) over 1,000 sets.
#include "preferencesstore.h"

#include <QJsonArray>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the first instance() call, so that the variable is in place when the store is
    // created.
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    auto *store = PreferencesStore::instance();
    store->setValue(QStringLiteral("crucial_symptoms"),
        QJsonArray { QStringLiteral("breathlessness"), QStringLiteral("swelling") });
    std::vector<qint64> ns;
    ns.reserve(1000);
    QElapsedTimer timer;
    for (int i = 0; i < 1000; ++i) {
        timer.start();
        // The value differs on every pass, so no set repeats the one before it.
        store->setValue(QStringLiteral("survey_at"), qint64(1765000000000) + i);
        ns.push_back(timer.nsecsElapsed());
    }
    std::sort(ns.begin(), ns.end());
    // In 1000 sorted samples, index 500 is the upper median and index 990 has nine slower ones
    // above it. Dividing by 1000 turns nanoseconds into microseconds.
    std::printf("preferences: median set-one-value %.1f us, p99 %.1f us (1000 sets, fsync'd atomic "
                "replace)\n",
        double(ns[500]) / 1000.0, double(ns[990]) / 1000.0);
    return 0;
}
