#pragma once

#include <QTemporaryDir>

// A private XDG_DATA_HOME for one test; the preferences store forgets its in-memory copy so the
// next read loads from here.
class TempHome
{
public:
    TempHome();
    ~TempHome();

    QString dataHome() const { return m_dir.path(); }
    // The application data directory inside it (named after the test executable).
    QString appDir() const;
    QString prefsPath() const;
    void writePrefs(const QByteArray &content) const;
    QByteArray readPrefs() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldXdg;
};
