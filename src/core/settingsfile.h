#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The device settings file (INI, as QSettings writes it): "[section]" lines, "key=value" lines,
// and comment lines starting with ';' or '#'. A value may be written in double quotes, inside
// which \n, \t, \r, \\ and \" are line feed, tab, carriage return, backslash and quote.
//
// The format changes some values without a sign: a comma outside quotes makes a list, a
// semicolon outside quotes starts a comment, a backslash outside quotes is an escape. The reader
// keeps such values as QSettings would read their first part, and records a problem for the
// key, so the device maker learns why a passcode does not work. Problems name the key, never
// its value (a passcode is a secret). An inline comment after a value (" ; note") is fine; a '#'
// after a value is not a comment and stays in the value, which is said.
class SettingsFile
{
public:
    struct Entry
    {
        QString value;
        QStringList problems; // "a comma outside quotes makes the value a list; quote it"
        int line = 0; // of its last setting
    };

    static SettingsFile parse(const QByteArray &bytes);

    // "section/key"
    std::optional<QString> value(const QString &key) const;
    QStringList problemsOf(const QString &key) const;
    // The line of the key's last setting (0: not set). Where a key's name is not one the shell
    // knows, the line is what may be printed: the name itself may hold a secret
    // ("passcode 864209=").
    int lineOf(const QString &key) const;
    QStringList keys() const { return m_order; }
    // Lines that are neither section, key=value nor comment, by line number.
    QStringList lineProblems() const { return m_lineProblems; }

private:
    QHash<QString, Entry> m_entries;
    QStringList m_order;
    QStringList m_lineProblems;
};
