/*
 * Locates a data file and decodes it into a JSON object, reporting failures to open, parse or
 * match the expected shape through the optional error text.
 */
#include "surveyassets.h"

#include "deviceconfig.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace SurveyAssets {

QString path(const QString &fileName, const QString &dir)
{
    // An empty dir selects the configured assets directory. QDir::filePath() returns an absolute
    // file name unchanged, so such a name bypasses either directory.
    return QDir(dir.isEmpty() ? DeviceConfig::instance().assetsDir : dir).filePath(fileName);
}

std::optional<QJsonObject> readObject(const QString &fileName, QString *error, const QString &dir)
{
    const QString file = path(fileName, dir);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file + QStringLiteral(": ") + in.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("%1: not valid JSON at offset %2: %3")
                         .arg(file)
                         .arg(parseError.offset)
                         .arg(parseError.errorString());
        return std::nullopt;
    }
    // Valid JSON can still be a list, such as [1, 2], which has no named entries to look up.
    if (!doc.isObject()) {
        if (error)
            *error = file + QStringLiteral(": not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

} // namespace SurveyAssets
