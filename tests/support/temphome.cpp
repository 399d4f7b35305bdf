/*
 * Points XDG_DATA_HOME at a temporary directory for the object's lifetime and resets the
 * preferences store after each switch, so that no preferences held in memory cross from one
 * directory to the other.
 */
#include "temphome.h"

#include "preferencesstore.h"

#include <QDir>
#include <QFile>

TempHome::TempHome()
    : m_oldXdg(qgetenv("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
    PreferencesStore::instance()->resetForTest();
}

TempHome::~TempHome()
{
    qputenv("XDG_DATA_HOME", m_oldXdg);
    PreferencesStore::instance()->resetForTest();
}

QString TempHome::appDir() const
{
    return PreferencesStore::dataDirectory();
}

QString TempHome::prefsPath() const
{
    return appDir() + QStringLiteral("/shared_preferences.json");
}

void TempHome::writePrefs(const QByteArray &content) const
{
    QFile file(prefsPath());
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

QByteArray TempHome::readPrefs() const
{
    // A file that cannot be opened reads the same as an empty one.
    QFile file(prefsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
