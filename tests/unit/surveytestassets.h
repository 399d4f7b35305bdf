#pragma once

#include "deviceconfig.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// A private assets directory for the survey's two files, made the device's assets directory
// through a device configuration file for as long as the object lives.
class SurveyTestAssets
{
public:
    SurveyTestAssets()
        : m_oldConfig(qgetenv("TAVRA_SHELL_CONFIG"))
    {
        QFile ini(m_dir.filePath(QStringLiteral("tavra-shell.conf")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[assets]\ndir=" + m_dir.path().toUtf8() + "\n");
        ini.close();
        qputenv("TAVRA_SHELL_CONFIG", ini.fileName().toUtf8());
        DeviceConfig::reload();
    }
    ~SurveyTestAssets()
    {
        qputenv("TAVRA_SHELL_CONFIG", m_oldConfig);
        DeviceConfig::reload();
    }

    QString dir() const { return m_dir.path(); }
    void write(const QString &name, const QByteArray &content) const
    {
        QFile file(m_dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }
    void questions(const QByteArray &json) const { write(QStringLiteral("questions.json"), json); }
    void grading(const QByteArray &json) const
    {
        write(QStringLiteral("survey_grading.json"), json);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
};
