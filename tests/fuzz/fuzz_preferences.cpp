// Fuzzes the preferences file reader: any file content must load (or be set aside) without a
// crash, the key-order scanner must find exactly the object's members in the order of their first
// entry in the file, and what the store would write back must read as the same object with its
// members in the same order.
#include "preferencesstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir *dataHome = nullptr;
QString prefsPath;

void fail(const char *what, const QByteArray &input)
{
    std::fprintf(
        stderr, "preferences fuzzer: %s\ninput: %s\n", what, input.toPercentEncoding().constData());
    std::abort();
}

// The top-level members of a JSON object text in the order of their first entry, found without
// the store's scanner: each key's text is decoded by QJsonDocument on its own.
QStringList firstEntryOrder(const QByteArray &json)
{
    QStringList keys;
    QSet<QString> seen;
    int depth = 0;
    bool expectKey = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '"') {
            qsizetype j = i + 1;
            while (j < json.size() && json.at(j) != '"')
                j += json.at(j) == '\\' ? 2 : 1;
            if (depth == 1 && expectKey) {
                const QString key = QJsonDocument::fromJson("[" + json.mid(i, j - i + 1) + "]")
                                        .array()
                                        .at(0)
                                        .toString();
                if (!seen.contains(key)) {
                    seen.insert(key);
                    keys.append(key);
                }
                expectKey = false;
            }
            i = j;
        } else if (c == '{' || c == '[') {
            ++depth;
            expectKey = depth == 1 && c == '{';
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectKey = true;
        }
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Diagnostics go to standard output; libFuzzer reports on standard error.
    std::freopen("/dev/null", "w", stdout);
    // tmpfs when there is one: the store may move a broken file aside at every run.
    dataHome = new QTemporaryDir(QFileInfo::exists(QStringLiteral("/dev/shm"))
            ? QStringLiteral("/dev/shm/tavra-fuzz-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/tavra-fuzz-XXXXXX"));
    qputenv("XDG_DATA_HOME", dataHome->path().toUtf8());
    prefsPath = PreferencesStore::dataDirectory() + QStringLiteral("/")
        + QLatin1String(PreferencesStore::fileName);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(prefsPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail("cannot write the file", input);
        file.write(input);
    }
    PreferencesStore *store = PreferencesStore::instance();
    store->resetForTest();
    if (!store->readAll())
        fail("readAll failed although the location is fine", input);
    const QStringList keys = store->keys();
    for (const QString &key : keys) {
        store->timeValue(key);
        store->stringList(key);
    }

    const QJsonDocument doc = QJsonDocument::fromJson(input);
    if (doc.isObject()) {
        const QJsonObject object = doc.object();
        const QStringList objectKeys = object.keys();
        if (QSet<QString>(keys.begin(), keys.end())
                != QSet<QString>(objectKeys.begin(), objectKeys.end())
            || keys.size() != QSet<QString>(keys.begin(), keys.end()).size())
            fail("scanned keys differ from the object's members", input);
        // Compared as maps: Qt 6.4's QJsonObject orders some non-BMP and private-use keys
        // differently after a round trip, so its == reports equal objects as different.
        if (QJsonDocument::fromJson(store->serialize()).object().toVariantMap()
            != object.toVariantMap())
            fail("serialized content differs from the file's object", input);
        const QStringList order = firstEntryOrder(input);
        if (keys != order)
            fail("the members are not in the order of their first entry in the file", input);
        if (firstEntryOrder(store->serialize()) != order)
            fail("writing the file back changes the order of its members", input);
    } else if (!keys.isEmpty()) {
        fail("a file that is no object left members", input);
    }
    return 0;
}
