#pragma once

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// The key-value preferences store: one JSON object in "shared_preferences.json" in the
// application data directory. The file is read once; afterwards every read and write works on
// the in-memory copy, and every set rewrites the whole file atomically. Members keep the order in
// which their keys first entered the store.
class PreferencesStore : public QObject
{
    Q_OBJECT
public:
    static constexpr auto fileName = "shared_preferences.json";

    static PreferencesStore *instance();

    // XDG data home joined with the executable's name; created (0700) when missing.
    // Empty with *error set when it cannot be worked out.
    static QString dataDirectory(QString *error = nullptr);

    // Loads the file on first use. False (with *error) when the location cannot be worked out;
    // the map is then not kept and the next call tries again.
    bool readAll(QString *error = nullptr);
    bool isLoaded() const { return m_loaded; }

    std::optional<QJsonValue> value(const QString &key);
    QStringList keys();
    // Puts the value in memory, then writes the whole map; false when the file was not written
    // (the value stays in memory).
    bool setValue(const QString &key, const QJsonValue &value);
    // Takes the key out of the map and writes the map; true when there was nothing to remove.
    bool removeValue(const QString &key);

    // The latest save did not reach the file (a full or read-only disk): what is in memory,
    // which the shell goes on using, would be lost at the next start. Cleared by the next save
    // that succeeds.
    bool saveFailing() const { return m_saveFailing; }
    // Writes the map again while the latest save failed (the schedule poll calls it); true when
    // the file now holds what is in memory.
    bool retrySave();

    // Typed reads. A time key holding anything but an integer reads as missing, with one
    // diagnostic line, so the other keys keep working.
    std::optional<qint64> timeValue(const QString &key);
    QStringList stringList(const QString &key);

    QByteArray serialize() const;

    // Forgets the in-memory copy so the next read loads the file again (tests, restarts).
    void resetForTest();

signals:
    void changed(const QString &key);
    void saveFailingChanged();

private:
    using QObject::QObject;
    bool load(QString *error);
    bool write(QString *error) const;
    // Writes the map, prints a failure and notes the outcome in saveFailing().
    bool save();
    void setSaveFailing(bool failing);

    QList<std::pair<QString, QJsonValue>> m_members;
    bool m_loaded = false;
    bool m_saveFailing = false;
};
