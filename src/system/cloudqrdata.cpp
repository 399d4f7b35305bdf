/*
 * Works out the QR text from a configured string or a key file, returning either the text or the
 * problem, so callers check provisioned().
 */
#include "cloudqrdata.h"

#include "deviceconfig.h"
#include "pemkey.h"
#include "smallfile.h"

CloudQrData CloudQrData::fromPem(const QByteArray &pem)
{
    const PemKey key = PemKey::parse(pem);
    if (!key.valid())
        return { {}, key.problem };
    return { key.qrLayout(), {} };
}

CloudQrData CloudQrData::fromConfig(const QString &qrText, const QString &publicKeyFile)
{
    // A configured text wins, and the key file is then not even read.
    if (!qrText.isEmpty())
        return { qrText, {} };
    if (publicKeyFile.isEmpty())
        return { {}, QStringLiteral("no about/publicKeyFile configured") };
    QString why;
    const std::optional<QByteArray> pem
        = readSmallFile(publicKeyFile, DeviceConfig::maxFileBytes, &why);
    if (!pem)
        return { {}, publicKeyFile + QLatin1Char(' ') + why };
    CloudQrData data = fromPem(*pem);
    // Prefixes the parser's message with the file name, which fromPem() does not know.
    if (!data.provisioned())
        data.problem = publicKeyFile + QStringLiteral(": ") + data.problem;
    return data;
}
