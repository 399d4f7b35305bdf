/*
 * Tests PreferencesStore, a JSON file held in memory and replaced by rename when saved, and the
 * Schedule functions that keep their times in it. Scope objects alter the process for a few lines
 * (its user, its environment, its file size limit) and put it back, so a failure can be provoked
 * and then lifted. The store is a singleton that reads its file once, so tests that want it read
 * again call resetForTest(). Started with STORE_PROBE set, the same executable runs no tests but
 * acts as a small program using the store, which executableName() launches as a child.
 */
#include "clock.h"
#include "diagnostics.h"
#include "preferencesstore.h"
#include "printedlines.h"
#include "schedule.h"
#include "startprogram.h"
#include "temphome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Root ignores file modes; the read-only cases run as "nobody" for their duration.
class AsNobody
{
public:
    // Does nothing unless the process runs as root, since file modes already bind other users. The
    // directory is handed to uid 65534, so its owner permission bits are the ones that apply. Mode
    // and owner are changed before the switch because they need root.
    explicit AsNobody(const QString &dir)
    {
        if (::geteuid() == 0) {
            // The temporary parent is root's 0700: let nobody through to the directory.
            ::chmod(QFile::encodeName(QFileInfo(dir).path()).constData(), 0711);
            ::chown(QFile::encodeName(dir).constData(), 65534, 65534);
            // Only the effective user changes. The saved user stays root, which is what allows the
            // destructor to switch back.
            m_switched = ::seteuid(65534) == 0;
        }
    }
    ~AsNobody()
    {
        // Switches back only if the constructor really switched, so a run without root never asks
        // for uid 0.
        if (m_switched) [[maybe_unused]]
            int rc = ::seteuid(0);
    }

private:
    bool m_switched = false;
};

// Sets or clears an environment variable for one scope.
class EnvScope
{
public:
    // The old value is taken in the initialiser list, before the body overwrites it. An unset
    // variable is kept as nullopt, apart from one set to an empty string, so each is restored as
    // it was.
    EnvScope(const char *name, const std::optional<QByteArray> &value)
        : m_name(name)
        , m_was(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~EnvScope() { set(m_was); }

private:
    void set(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char *m_name;
    std::optional<QByteArray> m_was;
};

// Every file in a directory, hidden ones included, sorted.
QStringList filesIn(const QString &dir)
{
    // QDir::System is what makes a FIFO show up in the list, which the FIFO case of failedWrite()
    // needs. Hidden covers the store's temporary files, whose names start with a dot.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // The plain QString order matches expected lists that were put in order with the same sort().
    names.sort();
    return names;
}

// Lowers this process's file size limit for one scope: writes beyond it fail with EFBIG (the
// signal the kernel sends with it is ignored meanwhile), as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_was);
        // Ignored before the limit is lowered, because the default action of SIGXFSZ ends the
        // process.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit goes down. The hard limit stays at its old value, so the destructor
        // can raise the soft one again without privileges.
        const rlimit limit { bytes, m_was.rlim_max };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in the reverse order: the limit is raised first, so no write can meet it with the old
    // signal handler back in place.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_was);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_was {};
    void (*m_handler)(int) = nullptr;
};

// Run as a copy of this test executable (STORE_PROBE set): reads the store, has its own
// executable replaced as a package upgrade does (a new file renamed over it), then writes.
int storeProbe()
{
    // Loading comes before the replacement, so the store works out its directory while the link
    // still leads to the running file. The exit codes tell the parent what went wrong: 1 write, 2
    // load, 3 replacement, 4 no visible replacement.
    if (!PreferencesStore::instance()->readAll())
        return 2;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (qgetenv("STORE_PROBE") == "replace") {
        // The copy is renamed into place because a running executable cannot be opened for
        // writing. After the rename the process still runs the old file, which no longer has a
        // name.
        if (!QFile::copy(self, self + QStringLiteral(".new"))
            || ::rename(QFile::encodeName(self + QStringLiteral(".new")).constData(),
                   QFile::encodeName(self).constData())
                != 0)
            return 3;
        if (QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() == self)
            return 4; // the kernel still names the running file: nothing tested
    }
    // The parent looks for exactly this 7 in the file the probe leaves behind.
    const bool written = PreferencesStore::instance()->setValue(Schedule::surveyAt, qint64(7));
    std::printf("%s\n", qPrintable(PreferencesStore::dataDirectory()));
    return written ? 0 : 1;
}

} // namespace

enum class WriteFailure { ReadOnlyFile, ReadOnlyDirectory, FileSizeLimit, FullTmpfs, Fifo };
// Lets the enum travel in a QVariant, which a test table column needs.
Q_DECLARE_METATYPE(WriteFailure)

class TestPreferencesStore : public QObject
{
    Q_OBJECT
private slots:
    // Some tests below freeze or shift the clock and leave it so; each test and row therefore
    // starts from real time.
    void init() { Clock::instance()->reset(); }

    void emptyStoreReadsMissing()
    {
        TempHome home;
        auto *store = PreferencesStore::instance();
        // A missing file is not a failure: loading succeeds with no keys. A time that is absent
        // comes back as an empty optional, which is why other tests dereference timeValue() only
        // for keys they know to be there.
        QVERIFY(store->readAll());
        QVERIFY(store->keys().isEmpty());
        QVERIFY(!store->timeValue(Schedule::surveyAt));
        QVERIFY(!Schedule::isProtocolRunning());
        QVERIFY(store->stringList(Schedule::crucialSymptoms).isEmpty());
    }

    void firstWriteIsOneCompactMember()
    {
        TempHome home;
        QVERIFY(Schedule::setNewSurveyDate());
        const QByteArray content = home.readPrefs();
        // No comma means a single member, and no space means compact output. The content is passed
        // along so that a failure shows it.
        QVERIFY2(content.startsWith("{\"survey_at\":") && content.endsWith("}")
                && !content.contains(' ') && !content.contains(','),
            content);
    }

    void directoryAndFileArePrivate()
    {
        TempHome home;
        QVERIFY(Schedule::setNewSurveyDate());
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(home.appDir()).constData(), &st), 0);
        // The mask drops the file type bits and keeps the permissions. 0700 lets only the owner
        // enter, whatever the umask of the test run.
        QCOMPARE(st.st_mode & 0777, 0700u);
        QCOMPARE(::stat(QFile::encodeName(home.prefsPath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        // The directory is named after the running executable, here the test program itself.
        QVERIFY(home.appDir().endsWith(QStringLiteral("/tst_preferencesstore")));
    }

    void membersKeepFirstEntryOrder()
    {
        TempHome home;
        // QJsonObject keeps its keys sorted, so file order has to be tracked separately. Here the
        // rewritten zeta keeps its first place, the new measure_weight_at goes last, nested values
        // survive, and the extra spaces are gone after the save.
        home.writePrefs(R"({"zeta":1, "protocol_till" : 5, "alpha":[1,{"k":"v"}], "survey_at":2})");
        auto *store = PreferencesStore::instance();
        QVERIFY(store->setValue(Schedule::measureWeightAt, qint64(9)));
        QVERIFY(store->setValue(QStringLiteral("zeta"), qint64(3)));
        QCOMPARE(home.readPrefs(),
            QByteArray(
                R"({"zeta":3,"protocol_till":5,"alpha":[1,{"k":"v"}],"survey_at":2,"measure_weight_at":9})"));
    }

    // A change made to the file by someone else is not noticed, and the next save replaces it:
    // survey_at returns to the 1 held in memory although the file said 2.
    void fileReadOnlyOnce()
    {
        TempHome home;
        home.writePrefs(R"({"survey_at":1})");
        auto *store = PreferencesStore::instance();
        QCOMPARE(*store->timeValue(Schedule::surveyAt), qint64(1));
        home.writePrefs(R"({"survey_at":2})");
        QCOMPARE(*store->timeValue(Schedule::surveyAt), qint64(1));
        QVERIFY(store->setValue(Schedule::measureWeightAt, qint64(4)));
        QCOMPARE(home.readPrefs(), QByteArray(R"({"survey_at":1,"measure_weight_at":4})"));
    }

    void brokenFileMovedAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"survey_at\": 12");
        // Valid JSON is not enough: the top level must be an object, so an array or a string
        // counts as broken too.
        QTest::newRow("JSON array") << QByteArray("[1,2,3]");
        QTest::newRow("JSON string") << QByteArray("\"hello\"");
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end: 3 bytes and the 7 letters make 10.
        QTest::newRow("binary junk") << QByteArray("\x00\xff\x13garbage", 10);
    }

    void brokenFileMovedAside()
    {
        QFETCH(QByteArray, content);
        TempHome home;
        home.writePrefs(content);
        // An older copy set aside earlier is replaced.
        QFile old(home.prefsPath() + QStringLiteral(".corrupt"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older");
        old.close();

        // Loading still reports success, since the store carries on empty. The move is announced
        // by exactly one line.
        QStringList lines = printedDuring([] { QVERIFY(PreferencesStore::instance()->readAll()); });
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QStringLiteral("moved aside")));
        QVERIFY(!QFile::exists(home.prefsPath()));
        QFile aside(home.prefsPath() + QStringLiteral(".corrupt"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // The broken content must survive byte for byte, having replaced the older copy.
        QCOMPARE(aside.readAll(), content);

        // The store keeps serving: writes work again.
        QVERIFY(Schedule::setNewSurveyDate());
        QVERIFY(home.readPrefs().startsWith("{\"survey_at\":"));
    }

    // A save interrupted by a kill leaves its temporary file behind; the next start removes it
    // and nothing else: not a maker's backup, not a name that only looks alike.
    void interruptedSavesRemovedAtLoad()
    {
        TempHome home;
        home.writePrefs(R"({"survey_at":1})");
        // Each name misses the pattern of a temporary file in one way or more: no leading dot, no
        // .tmp- part, five or seven characters at the end where the leftovers have six, or another
        // base name.
        const QStringList kept { QStringLiteral("shared_preferences.json"),
            QStringLiteral("shared_preferences.json.corrupt"),
            QStringLiteral("shared_preferences.json.bak"),
            QStringLiteral("shared_preferences.json.backup"),
            QStringLiteral("shared_preferences.json.BFetzK"),
            QStringLiteral(".shared_preferences.json.tmp-AbC12"),
            QStringLiteral(".shared_preferences.json.tmp-AbC12dX"),
            QStringLiteral("notes.Ab12Cd") };
        const QStringList leftovers { QStringLiteral(".shared_preferences.json.tmp-BFetzK"),
            QStringLiteral(".shared_preferences.json.tmp-000000") };
        // mid(1) leaves out the preferences file itself, which writePrefs() has already made;
        // opening it for writing here would empty it.
        for (const QString &name : kept.mid(1) + leftovers) {
            QFile f(home.appDir() + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(PreferencesStore::instance()->readAll());
        QStringList left = filesIn(home.appDir());
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(left, expected);
        QCOMPARE(*PreferencesStore::instance()->timeValue(Schedule::surveyAt), qint64(1));
    }

    void emptyFileStartsEmpty()
    {
        TempHome home;
        home.writePrefs("");
        QVERIFY(PreferencesStore::instance()->readAll());
        QVERIFY(PreferencesStore::instance()->keys().isEmpty());
        // Zero bytes are treated as an empty store and not as broken JSON, so nothing is moved
        // aside.
        QVERIFY(!QFile::exists(home.prefsPath() + QStringLiteral(".corrupt")));
    }

    // A string of digits is not converted and a fraction is not rounded: a time must be a JSON
    // integer, otherwise it reads as absent.
    void nonIntegerTimeKey_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("string") << QByteArray("\"1700000000000\"");
        QTest::newRow("fraction") << QByteArray("1.5");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("object") << QByteArray("{}");
    }

    void nonIntegerTimeKey()
    {
        QFETCH(QByteArray, value);
        TempHome home;
        home.writePrefs("{\"survey_at\":" + value + ",\"measure_weight_at\":42}");
        auto *store = PreferencesStore::instance();
        const QStringList lines
            = printedDuring([&] { QVERIFY(!store->timeValue(Schedule::surveyAt)); });
        // Null only has to read as absent; the single printed line is required of the other
        // values.
        if (value != "null")
            QCOMPARE(lines.size(), 1);
        // The other keys keep working.
        QCOMPARE(*store->timeValue(Schedule::measureWeightAt), qint64(42));
    }

    // Every way a write can fail: one "Error saving" line, the new value kept in memory, the
    // file on disk as it was, no temporary file left, no `changed`; and once the cause is gone
    // the next write succeeds. A file size limit stands in for a full disk without privileges
    // (the write fails with EFBIG); the real small file system needs root.
    void failedWrite_data()
    {
        QTest::addColumn<WriteFailure>("failure");
        QTest::newRow("read-only file") << WriteFailure::ReadOnlyFile;
        QTest::newRow("read-only directory") << WriteFailure::ReadOnlyDirectory;
        QTest::newRow("file size limit") << WriteFailure::FileSizeLimit;
        QTest::newRow("full tmpfs (root)") << WriteFailure::FullTmpfs;
        // Before the fix the open never returned: a FIFO must not block the user interface.
        QTest::newRow("FIFO in the file's place") << WriteFailure::Fifo;
    }
    void failedWrite()
    {
        QFETCH(WriteFailure, failure);
        TempHome home;
        // The conditions are tried in order and stop at the first that does not hold. The new
        // mount namespace comes first, then its mounts are made private, so the small tmpfs stays
        // invisible to the rest of the system.
        if (failure == WriteFailure::FullTmpfs
            && (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0
                || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
            QSKIP("needs root to mount a small tmpfs in a mount namespace of its own");
        const QByteArray dir = QFile::encodeName(home.appDir());
        const QByteArray file = QFile::encodeName(home.prefsPath());
        // Mounted over the app directory before the file is written, so the old file lies on the
        // small file system as well.
        if (failure == WriteFailure::FullTmpfs)
            QVERIFY(::mount("tavra-full", dir.constData(), "tmpfs", 0, "size=8k,mode=0700") == 0);
        const QByteArray old = R"({"survey_at":1})";
        if (failure == WriteFailure::Fifo)
            QCOMPARE(::mkfifo(file.constData(), 0600), 0);
        else
            home.writePrefs(old);
        auto *store = PreferencesStore::instance();
        // Loading must succeed in every case, even with a FIFO in place of the file. Only the save
        // that follows is meant to fail.
        QVERIFY(store->readAll());
        QSignalSpy changed(store, &PreferencesStore::changed);

        QStringList lines;
        auto write = [&] {
            lines = printedDuring([&] { QVERIFY(!store->setValue(Schedule::surveyAt, 2)); });
        };
        switch (failure) {
        case WriteFailure::ReadOnlyFile: {
            ::chmod(file.constData(), 0400);
            ::chown(file.constData(), 65534, 65534);
            // Rename needs write permission on the directory only and would replace a read-only
            // file without complaint, so this case holds only if the store itself respects the
            // file's mode. The block ends the user switch before the checks below.
            AsNobody nobody(home.appDir());
            write();
            break;
        }
        case WriteFailure::ReadOnlyDirectory: {
            ::chmod(dir.constData(), 0500);
            // With mode 0500 the owner can list the directory but create nothing in it, so a
            // temporary file cannot be made.
            AsNobody nobody(home.appDir());
            write();
            break;
        }
        case WriteFailure::FileSizeLimit: {
            // The old content is 15 bytes, so the limit is 7. The new content is just as long and
            // cannot be written whole.
            FileSizeLimit limit(old.size() / 2);
            write();
            break;
        }
        case WriteFailure::FullTmpfs: {
            QFile filler(home.appDir() + QStringLiteral("/filler"));
            // Unbuffered, so that write() reports the full disk at once and the loop ends, instead
            // of the data waiting in QFile's buffer.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            while (filler.write(QByteArray(1024, 'x')) > 0) { }
            filler.close();
            write();
            // Removing the filler gives the space back for the later successful write and keeps it
            // out of the file list checked below.
            QVERIFY(filler.remove());
            break;
        }
        case WriteFailure::Fifo:
            ::alarm(20);
            // The alarm set just before ends the process if this call blocks for 20 s, so a
            // hanging open cannot stall the whole run; alarm(0) then cancels it.
            write();
            ::alarm(0);
            break;
        }

        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("Error saving preferences to disk: ")),
            qPrintable(lines.first()));
        // Memory runs ahead of the disk after a failed save: readers get the new 2 while the file
        // still holds the old content.
        QCOMPARE(*store->timeValue(Schedule::surveyAt), qint64(2));
        if (failure == WriteFailure::Fifo) {
            struct stat st
            {
            };
            // Confirms that the FIFO is still there and was not replaced by a regular file.
            QCOMPARE(::lstat(file.constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        } else {
            QCOMPARE(home.readPrefs(), old);
        }
        QCOMPARE(filesIn(home.appDir()), QStringList { QStringLiteral("shared_preferences.json") });
        QCOMPARE(changed.size(), 0);
        QVERIFY(store->saveFailing());

        // The cause gone, the next write succeeds.
        ::chmod(dir.constData(), 0700);
        if (failure == WriteFailure::Fifo)
            QVERIFY(QFile::remove(home.prefsPath()));
        QVERIFY(store->setValue(Schedule::surveyAt, 3));
        QCOMPARE(home.readPrefs(), QByteArray(R"({"survey_at":3})"));
        // The failed write emitted nothing, so this one signal belongs to the successful save.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!store->saveFailing());
        if (failure == WriteFailure::FullTmpfs)
            ::umount(dir.constData());
    }

    // A failed save is remembered: retrying writes what is in memory, fails quietly (one line)
    // while the disk is still full, and once it succeeds the file holds the latest values and
    // the failure is over.
    void failedSaveRetried()
    {
        TempHome home;
        const QByteArray old = R"({"survey_at":1})";
        home.writePrefs(old);
        auto *store = PreferencesStore::instance();
        QVERIFY(store->readAll());
        // With no failed save outstanding, a retry counts as success.
        QVERIFY(store->retrySave());
        QSignalSpy failing(store, &PreferencesStore::saveFailingChanged);
        QStringList lines;
        {
            // Half of 15 bytes is 7, too little for either of the two saves that follow.
            FileSizeLimit limit(old.size() / 2);
            QVERIFY(!store->setValue(Schedule::surveyAt, 2));
            QVERIFY(!store->setValue(Schedule::measureWeightAt, 5));
            // The signal marks a change of state, not each failure: two failed writes give one
            // signal, and the later recovery makes it two.
            QCOMPARE(failing.size(), 1);
            lines = printedDuring([&] {
                QVERIFY(!store->retrySave());
                QVERIFY(!store->retrySave());
            });
            QVERIFY(store->saveFailing());
        }
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("Error saving preferences to disk")),
            qPrintable(lines.first()));
        QCOMPARE(home.readPrefs(), old);
        // One retry writes both values that were set while saving failed, because it saves the
        // whole of memory and not just the last change.
        QVERIFY(store->retrySave());
        QVERIFY(!store->saveFailing());
        QCOMPARE(failing.size(), 2);
        QCOMPARE(home.readPrefs(), QByteArray(R"({"survey_at":2,"measure_weight_at":5})"));
    }

    void noHomeFailsAndRetries()
    {
        TempHome home;
        const QByteArray oldHome = qgetenv("HOME");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("HOME");
        auto *store = PreferencesStore::instance();
        QStringList lines = printedDuring([&] {
            QVERIFY(!store->readAll());
            QVERIFY(!Schedule::setNewSurveyDate());
            QVERIFY(!Schedule::isProtocolRunning());
        });
        QVERIFY(lines.contains(QStringLiteral(
            "Error saving preferences to disk: neither XDG_DATA_HOME nor HOME is set")));
        // A load that failed for want of a location is not remembered as done, which is what lets
        // the next operation try again.
        QVERIFY(!store->isLoaded());
        // Once a location can be worked out, the next operation tries again and succeeds.
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", home.dataHome().toUtf8());
        QVERIFY(Schedule::setNewSurveyDate());
        QVERIFY(store->isLoaded());
    }

    // The data directory: XDG_DATA_HOME when set and not empty, else HOME/.local/share; the
    // executable's name; missing parents created.
    void location_data()
    {
        QTest::addColumn<bool>("xdgSet");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("expected"); // below the temporary directory
        QTest::newRow("XDG_DATA_HOME") << true << "xdg"
                                       << "xdg";
        QTest::newRow("XDG_DATA_HOME with missing parents") << true << "a/b/c"
                                                            << "a/b/c";
        QTest::newRow("XDG_DATA_HOME empty") << true << ""
                                             << "home/.local/share";
        QTest::newRow("XDG_DATA_HOME unset") << false << ""
                                             << "home/.local/share";
    }
    void location()
    {
        QFETCH(bool, xdgSet);
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        // Declared after the temporary directory, so both variables are restored before that
        // directory is removed.
        EnvScope home("HOME", QFile::encodeName(tmp.filePath("home")));
        // Three cases: nullopt unsets the variable, an empty value sets it to nothing, and
        // otherwise it names a path. The first two must both fall back to HOME.
        EnvScope data("XDG_DATA_HOME",
            !xdgSet             ? std::nullopt
                : xdg.isEmpty() ? std::optional(QByteArray())
                                : std::optional(QFile::encodeName(tmp.filePath(xdg))));
        // Drops whatever an earlier test loaded, so that the location is worked out from the
        // variables just set.
        PreferencesStore::instance()->resetForTest();
        QVERIFY(Schedule::setNewSurveyDate());
        const QString dir = tmp.filePath(expected) + QStringLiteral("/tst_preferencesstore");
        QCOMPARE(PreferencesStore::dataDirectory(), dir);
        QVERIFY(QFile::exists(dir + QStringLiteral("/shared_preferences.json")));
        // The directory disappears when this function returns, so the store must not go on holding
        // what it loaded from it.
        PreferencesStore::instance()->resetForTest();
    }

    void directoryRecreatedAfterDeletion()
    {
        TempHome home;
        QVERIFY(Schedule::setNewSurveyDate());
        // The store keeps its values in memory, so the next save needs only to create the
        // directory again, and with the same private mode.
        QVERIFY(QDir(home.appDir()).removeRecursively());
        QVERIFY(Schedule::setCrucialSymptomsDate(true));
        QVERIFY(home.readPrefs().contains("\"crucial_symptoms_at\":0"));
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(home.appDir()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    // The name comes from the executable the link resolves to, without its extension, and is
    // kept when a package upgrade replaces the running executable.
    void executableName_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("started through a link") << QByteArray("plain");
        QTest::newRow("executable replaced while running") << QByteArray("replace");
    }
    void executableName()
    {
        QFETCH(QByteArray, mode);
        QTemporaryDir tmp;
        const QString exe = tmp.filePath("probe-app.bin");
        // Works on a copy, so the replace mode swaps that file and leaves the real test executable
        // alone.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), exe));
        QVERIFY(QFile::link(exe, tmp.filePath("other-name")));
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("STORE_PROBE", QString::fromLatin1(mode));
        env.insert("XDG_DATA_HOME", tmp.filePath("data"));
        probe.setProcessEnvironment(env);
        // Started under the link's name, while the data is expected below probe-app: the link is
        // followed to probe-app.bin and the extension is cut off.
        startProgram(probe, tmp.filePath("other-name"));
        QVERIFY(probe.waitForFinished(30000));
        // User-mode emulation answers /proc/self/exe with the path it started, never "(deleted)".
        if (probe.exitCode() == 4 && qEnvironmentVariableIsSet("TAVRA_TEST_EMULATOR"))
            QSKIP("the emulator does not show a replaced executable as the kernel does");
        // Any other value is one of the failure codes that storeProbe() returns.
        QCOMPARE(probe.exitCode(), 0);
        QFile written(tmp.filePath("data/probe-app/shared_preferences.json"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray(R"({"survey_at":7})"));
    }

    // Top-level keys in file order, whatever their strings hold.
    void keyOrder_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("keys");
        // Braces, colons and brackets inside strings must not be taken for structure when the key
        // order is read from the raw text.
        QTest::newRow("braces and colons in values")
            << QByteArray("{\"b\":\"{x:}\",\"a\":\"}\",\"c\":\"]:[\"}")
            << QStringList { "b", "a", "c" };
        QTest::newRow("quotes and backslashes in values")
            << QByteArray("{\"b\":\"say \\\"a\\\": {\",\"a\":\"\\\\\",\"c\":\"\\\\\\\"}\"}")
            << QStringList { "b", "a", "c" };
        QTest::newRow("odd keys") << QByteArray("{\"z\\\"q\":1,\"a\\\\\":2,\"{\":3,\"m:n\":4}")
                                  << QStringList { "z\"q", "a\\", "{", "m:n" };
        // Keys are compared decoded, so an escaped and a literal spelling both come out as plain
        // text. The literal is split before the e because that letter is a hex digit and would
        // otherwise be read as part of the escape \x9f.
        QTest::newRow("escaped and non-ASCII keys")
            << QByteArray("{\"\\u00e9t\\u00e9\":1,\"gr\xc3\xb6\xc3\x9f"
                          "e\":2,\"\\/x\":3}")
            << QStringList { QString::fromUtf8("\xc3\xa9t\xc3\xa9"),
                   QString::fromUtf8("gr\xc3\xb6\xc3\x9f"
                                     "e"),
                   "/x" };
        // Only the outer level counts: inner, deep and k belong to nested values and must not
        // appear in the list.
        QTest::newRow("nested keys are not members")
            << QByteArray("{ \"y\" : {\"inner\":1, \"deep\":[{\"k\":2}]}, \"x\":[ \"s:\" ] }")
            << QStringList { "y", "x" };
    }
    void keyOrder()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, keys);
        TempHome home;
        home.writePrefs(content);
        auto *store = PreferencesStore::instance();
        QCOMPARE(store->keys(), keys);
        // Written back in the same order with the same values.
        QVERIFY(store->setValue(QStringLiteral("new"), 1));
        QJsonObject expected = QJsonDocument::fromJson(content).object();
        expected.insert(QStringLiteral("new"), 1);
        // Comparing objects checks the values only, as QJsonObject ignores order. The order in the
        // file is checked afterwards, by resetting the store and reading the keys afresh.
        QCOMPARE(QJsonDocument::fromJson(home.readPrefs()).object(), expected);
        store->resetForTest();
        QCOMPARE(store->keys(), keys + QStringList { "new" });
    }

    // The schedule poll reads every 30 s: one line per distinct problem, not one per poll.
    void badTimeKeyReportedOnceUntilItChanges()
    {
        TempHome home;
        home.writePrefs(R"({"survey_at":"soon"})");
        auto *store = PreferencesStore::instance();
        QStringList lines = printedDuring([&] {
            for (int i = 0; i < 3; ++i)
                QVERIFY(!store->timeValue(Schedule::surveyAt));
        });
        QCOMPARE(lines.size(), 1);
        // The problem counts as new because the value differs, and the line quotes it, hence the
        // check for (1.5).
        store->setValue(Schedule::surveyAt, 1.5); // another problem: said again
        lines = printedDuring([&] {
            QVERIFY(!store->timeValue(Schedule::surveyAt));
            QVERIFY(!store->timeValue(Schedule::surveyAt));
        });
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QStringLiteral("(1.5)")));
        // A valid value wipes the memory of the last problem, so the same 1.5 is reported once
        // more afterwards.
        store->setValue(Schedule::surveyAt, 2); // mended, then broken again: said again
        QCOMPARE(*store->timeValue(Schedule::surveyAt), qint64(2));
        store->setValue(Schedule::surveyAt, 1.5);
        lines = printedDuring([&] { QVERIFY(!store->timeValue(Schedule::surveyAt)); });
        QCOMPARE(lines.size(), 1);
    }

    void scheduleOperations()
    {
        // A fixed zone makes the expected local dates the same on every machine; tzset() makes the
        // C library take it up.
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
        TempHome home;
        // Held still: both dates are counted from the same second however slowly the writes run.
        Clock::instance()->freezeAt(
            QDateTime(QDate(2026, 1, 29), QTime(21, 15, 42, 500), Qt::LocalTime));
        QVERIFY(Schedule::setNewSurveyDate());
        const qint64 surveyAt = *PreferencesStore::instance()->timeValue(Schedule::surveyAt);
        // The survey lies four days ahead and the follow-up two, at the same time of day. The half
        // second of the frozen clock is dropped: 21:15:42.500 becomes 21:15:42.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(surveyAt),
            QDateTime(QDate(2026, 2, 2), QTime(21, 15, 42), Qt::LocalTime));

        QVERIFY(Schedule::setCrucialSymptomsDate());
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(
                     *PreferencesStore::instance()->timeValue(Schedule::crucialSymptomsAt)),
            QDateTime(QDate(2026, 1, 31), QTime(21, 15, 42), Qt::LocalTime));
        // With true the function stores 0 in place of a date.
        QVERIFY(Schedule::setCrucialSymptomsDate(true));
        QCOMPARE(*PreferencesStore::instance()->timeValue(Schedule::crucialSymptomsAt), qint64(0));
    }

    void protocolStates()
    {
        TempHome home;
        auto *store = PreferencesStore::instance();
        QVERIFY(!Schedule::isProtocolRunning());
        // Later stores a 0, which means on offer and does not count as running.
        QVERIFY(Schedule::SetProtocolLater());
        QCOMPARE(*store->timeValue(Schedule::protocolTill), qint64(0));
        QVERIFY(!Schedule::isProtocolRunning());

        QVERIFY(Schedule::SetProtocolStart());
        const qint64 till = *store->timeValue(Schedule::protocolTill);
        QVERIFY(Schedule::isProtocolRunning());
        // Neither operation changes a running protocol.
        Clock::instance()->setOffsetMs(1000);
        // The clock has moved by one second, so a start that wrote a new end would give a
        // different value from till.
        QVERIFY(Schedule::SetProtocolStart());
        QVERIFY(Schedule::SetProtocolLater());
        QCOMPARE(*store->timeValue(Schedule::protocolTill), till);

        // Not running at the very millisecond of the end.
        Clock::instance()->freezeAt(QDateTime::fromMSecsSinceEpoch(till - 1));
        // The end is exclusive: still running at till - 1 and over at till itself.
        QVERIFY(Schedule::isProtocolRunning());
        Clock::instance()->setNow(QDateTime::fromMSecsSinceEpoch(till));
        QVERIFY(!Schedule::isProtocolRunning());
        // Ended → on offer again.
        QVERIFY(Schedule::SetProtocolLater());
        QCOMPARE(*store->timeValue(Schedule::protocolTill), qint64(0));
    }

    void writeIsAtomic()
    {
        // The old file is replaced by rename: a reader holding the old file sees old content
        // whole, and no temporary file is left behind.
        TempHome home;
        QVERIFY(Schedule::setNewSurveyDate());
        // The open handle stays on the old file after a rename. Had the save written into the file
        // in place, reading again from the start would show the new content.
        QFile before(home.prefsPath());
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray oldContent = before.readAll();
        QVERIFY(Schedule::setCrucialSymptomsDate(true));
        before.seek(0);
        QCOMPARE(before.readAll(), oldContent);
        QCOMPARE(filesIn(home.appDir()), QStringList { QStringLiteral("shared_preferences.json") });
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Checked before any test object exists, so the child only uses the store and exits with its
    // code. This choice is why main() is written out instead of using a QTEST macro.
    if (qEnvironmentVariableIsSet("STORE_PROBE"))
        return storeProbe();
    TestPreferencesStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_preferencesstore.moc"
