#include "preferencesstore.h"

#include "diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString executableBaseName(QString *error)
{
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.canonicalFilePath();
    if (target.isEmpty()) {
        setError(error, QStringLiteral("cannot resolve /proc/self/exe"));
        return {};
    }
    // The name without its extension ("tavra-shell.bin" -> "tavra-shell").
    const QString name = QFileInfo(target).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Worked out once, at the first success: after a package upgrade replaces the executable,
// /proc/self/exe reads "... (deleted)" and could no longer be resolved.
QString applicationName(QString *error)
{
    static QString name;
    if (name.isEmpty())
        name = executableBaseName(error);
    return name;
}

// Serializes a single JSON value compactly: QJsonDocument only takes objects and arrays, so the
// value is wrapped in an array and the brackets are dropped.
QByteArray compact(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Keys of the top-level object in file order (QJsonObject sorts them). The input has already been
// validated as a JSON object, so a plain scan for strings at depth 1 followed by ':' suffices.
QStringList topLevelKeysInOrder(const QByteArray &json)
{
    QStringList keys;
    int depth = 0;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const qsizetype start = i;
            for (++i; i < json.size() && json.at(i) != '"'; ++i) {
                if (json.at(i) == '\\')
                    ++i;
            }
            if (depth != 1)
                continue;
            qsizetype j = i + 1;
            while (j < json.size() && QChar::isSpace(uchar(json.at(j))))
                ++j;
            if (j < json.size() && json.at(j) == ':') {
                // Decode escapes by letting the JSON parser read the string literal.
                const QByteArray literal = '[' + json.mid(start, i - start + 1) + ']';
                keys.append(QJsonDocument::fromJson(literal).array().at(0).toString());
            }
        }
    }
    return keys;
}

// A save writes "<dot><file>.tmp-XXXXXX" and renames it over the file; a process killed in between
// leaves that name behind. Only this process writes such names, so at load every one is a
// leftover. Any other name (a maker's "shared_preferences.json.backup") is left alone.
constexpr auto tempPrefix = ".shared_preferences.json.tmp-";

void removeInterruptedSaves(const QString &dir)
{
    const QRegularExpression leftover(
        QStringLiteral("^%1[A-Za-z0-9]{6}$")
            .arg(QRegularExpression::escape(QLatin1String(tempPrefix))));
    const QStringList names
        = QDir(dir).entryList({ QLatin1String(tempPrefix) + QStringLiteral("*") },
            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (leftover.match(name).hasMatch())
            QFile::remove(dir + QLatin1Char('/') + name);
    }
}

QString errnoText(int error, const QString &path)
{
    return QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(": ") + path;
}

// Writes all of `bytes` to `fd`, flushes them to the disk and closes it. False with *error on the
// first failure (a full disk, a file size limit, an I/O error reported by fsync or close).
bool writeSynced(int fd, const QByteArray &bytes, const QString &path, QString *error)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            setError(error, errnoText(n < 0 ? errno : ENOSPC, path));
            ::close(fd);
            return false;
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        setError(error, errnoText(errno, path));
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        setError(error, errnoText(errno, path));
        return false;
    }
    return true;
}

} // namespace

PreferencesStore *PreferencesStore::instance()
{
    static PreferencesStore *store = new PreferencesStore;
    return store;
}

QString PreferencesStore::dataDirectory(QString *error)
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty()) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) {
            if (error)
                *error = QStringLiteral("neither XDG_DATA_HOME nor HOME is set");
            return {};
        }
        dataHome = home + QStringLiteral("/.local/share");
    }
    const QString name = applicationName(error);
    if (name.isEmpty())
        return {};
    const QString dir = dataHome + QLatin1Char('/') + name;
    if (!QFileInfo::exists(dir)) {
        // Parents get the default mode; the application's own directory is private (XDG rule):
        // it holds the user's health schedule.
        if (!QDir().mkpath(dir) || ::chmod(QFile::encodeName(dir).constData(), 0700) != 0) {
            setError(error, QStringLiteral("cannot create directory ") + dir);
            return {};
        }
    }
    return dir;
}

bool PreferencesStore::readAll(QString *error)
{
    if (m_loaded)
        return true;
    return load(error);
}

bool PreferencesStore::load(QString *error)
{
    const QString dir = dataDirectory(error);
    if (dir.isEmpty())
        return false;
    removeInterruptedSaves(dir);
    const QString path = dir + QLatin1Char('/') + QLatin1String(fileName);
    QList<std::pair<QString, QJsonValue>> members;
    QFile file(path);
    if (file.exists() && file.size() > 0) {
        if (!file.open(QIODevice::ReadOnly)) {
            setError(error, file.errorString());
            return false;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        QJsonParseError parseError {};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
        if (!doc.isObject()) {
            // A broken file would otherwise fail every read and write for ever. Keep it for
            // inspection and start empty.
            const QString aside = path + QStringLiteral(".corrupt");
            QFile::remove(aside);
            const bool moved = QFile::rename(path, aside);
            const QString why = parseError.error != QJsonParseError::NoError
                ? parseError.errorString()
                : QStringLiteral("not a JSON object");
            Diagnostics::line(
                QStringLiteral("Preferences file %1 is unreadable (%2); %3, starting empty")
                    .arg(path, why,
                        moved ? QStringLiteral("moved aside as ") + aside
                              : QStringLiteral("could not move it aside")));
        } else {
            const QJsonObject object = doc.object();
            for (const QString &key : topLevelKeysInOrder(bytes)) {
                const bool seen = std::any_of(members.cbegin(), members.cend(),
                    [&](const auto &m) { return m.first == key; });
                if (!seen)
                    members.append({ key, object.value(key) });
            }
        }
    }
    m_members = members;
    m_loaded = true;
    return true;
}

std::optional<QJsonValue> PreferencesStore::value(const QString &key)
{
    if (!readAll())
        return std::nullopt;
    for (const auto &member : std::as_const(m_members)) {
        if (member.first == key)
            return member.second;
    }
    return std::nullopt;
}

QStringList PreferencesStore::keys()
{
    QStringList result;
    if (!readAll())
        return result;
    for (const auto &member : std::as_const(m_members))
        result.append(member.first);
    return result;
}

bool PreferencesStore::setValue(const QString &key, const QJsonValue &value)
{
    QString error;
    if (!readAll(&error)) {
        Diagnostics::line(QStringLiteral("Error saving preferences to disk: ") + error);
        setSaveFailing(true);
        return false;
    }
    auto it = std::find_if(
        m_members.begin(), m_members.end(), [&](const auto &m) { return m.first == key; });
    if (it != m_members.end())
        it->second = value;
    else
        m_members.append({ key, value });
    if (!save())
        return false;
    // Listeners may rely on the file: tell them only once it holds the value.
    emit changed(key);
    return true;
}

bool PreferencesStore::removeValue(const QString &key)
{
    QString error;
    if (!readAll(&error)) {
        Diagnostics::line(QStringLiteral("Error saving preferences to disk: ") + error);
        setSaveFailing(true);
        return false;
    }
    const qsizetype removed = m_members.removeIf([&](const auto &m) { return m.first == key; });
    if (removed == 0)
        return true;
    if (!save())
        return false;
    emit changed(key);
    return true;
}

bool PreferencesStore::save()
{
    QString error;
    if (!write(&error)) {
        Diagnostics::line(QStringLiteral("Error saving preferences to disk: ") + error);
        setSaveFailing(true);
        return false;
    }
    setSaveFailing(false);
    return true;
}

bool PreferencesStore::retrySave()
{
    if (!m_saveFailing)
        return true;
    // Tried on every poll: the reason is printed once until it changes or the save succeeds.
    const QString subject = QStringLiteral("preferences retry");
    QString error;
    if (!readAll(&error) || !write(&error)) {
        Diagnostics::lineOnce(
            subject, QStringLiteral("Error saving preferences to disk (retry): ") + error);
        return false;
    }
    Diagnostics::resolved(subject);
    Diagnostics::line(QStringLiteral("Preferences saved to disk after an earlier failure"));
    setSaveFailing(false);
    return true;
}

void PreferencesStore::setSaveFailing(bool failing)
{
    if (failing == m_saveFailing)
        return;
    m_saveFailing = failing;
    emit saveFailingChanged();
}

bool PreferencesStore::write(QString *error) const
{
    const QString dir = dataDirectory(error);
    if (dir.isEmpty())
        return false;
    const QString path = dir + QLatin1Char('/') + QLatin1String(fileName);
    if (QFileInfo::exists(path)) {
        // The rename below would replace a read-only file through the writable directory;
        // whoever made it read-only meant it, so ask the kernel whether we may write it. Without
        // O_NONBLOCK a FIFO in the file's place would block the user interface until a reader came.
        const int fd = ::open(QFile::encodeName(path).constData(),
            O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            setError(
                error, QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + path);
            return false;
        }
        ::close(fd);
    }
    // Write a temporary file beside the old one, flush it to the disk, then rename it over the
    // old: a power cut leaves the old or the new content, never a truncated file. Every failure
    // on the way (a short write, fsync, close, rename) is reported, and the old file stays.
    QByteArray temp
        = QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(tempPrefix)) + "XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) {
        setError(error, errnoText(errno, path));
        return false;
    }
    if (!writeSynced(fd, serialize(), path, error)) {
        ::unlink(temp.constData());
        return false;
    }
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        setError(error, errnoText(errno, path));
        ::unlink(temp.constData());
        return false;
    }
    // The rename itself reaches the disk with the directory's own flush.
    const int dirFd
        = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;
        const int syncError = errno;
        ::close(dirFd);
        if (!synced) {
            setError(error, errnoText(syncError, dir));
            return false;
        }
    }
    return true;
}

QByteArray PreferencesStore::serialize() const
{
    QByteArray out = "{";
    bool first = true;
    for (const auto &member : m_members) {
        if (!first)
            out += ',';
        first = false;
        out += compact(QJsonValue(member.first));
        out += ':';
        out += compact(member.second);
    }
    out += '}';
    return out;
}

std::optional<qint64> PreferencesStore::timeValue(const QString &key)
{
    // The schedule poll reads every 30 s: a bad value is reported once until it changes.
    const QString subject = QStringLiteral("preference ") + key;
    const std::optional<QJsonValue> v = value(key);
    if (!v || v->isUndefined() || v->isNull()) {
        Diagnostics::resolved(subject);
        return std::nullopt;
    }
    if (v->isDouble()) {
        const double d = v->toDouble();
        if (std::isfinite(d) && std::floor(d) == d && std::abs(d) < 9.0e15) {
            Diagnostics::resolved(subject);
            return qint64(d);
        }
    }
    Diagnostics::lineOnce(subject,
        QStringLiteral("Preference \"%1\" is not an integer time value (%2); read as missing")
            .arg(key, QString::fromUtf8(compact(*v))));
    return std::nullopt;
}

QStringList PreferencesStore::stringList(const QString &key)
{
    QStringList result;
    const std::optional<QJsonValue> v = value(key);
    if (!v || !v->isArray())
        return result;
    for (const QJsonValue &item : v->toArray()) {
        if (item.isString())
            result.append(item.toString());
    }
    return result;
}

void PreferencesStore::resetForTest()
{
    m_members.clear();
    m_loaded = false;
    setSaveFailing(false);
}
