#include "cloudqrdata.h"

#include <QFile>
#include <QRegularExpression>

namespace {
constexpr int lineLength = 64;
constexpr int secondIndent = 24;
constexpr int laterIndent = 18;

CloudQrData unprovisioned(const QString &text)
{
    return { {}, text };
}
} // namespace

CloudQrData CloudQrData::fromPem(const QByteArray &pem)
{
    static const QRegularExpression block(QStringLiteral(
        "-----BEGIN PUBLIC KEY-----\\s*([A-Za-z0-9+/=\\s]*?)\\s*-----END PUBLIC KEY-----"));
    const QRegularExpressionMatch match = block.match(QString::fromLatin1(pem));
    if (!match.hasMatch())
        return unprovisioned(QStringLiteral("no PEM \"PUBLIC KEY\" block"));
    QString body = match.captured(1);
    body.remove(QRegularExpression(QStringLiteral("\\s")));
    const auto decoded
        = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A DER SubjectPublicKeyInfo is one SEQUENCE.
    if (body.isEmpty() || !decoded || decoded.decoded.isEmpty()
        || uchar(decoded.decoded.at(0)) != 0x30)
        return unprovisioned(QStringLiteral("the PUBLIC KEY block is not Base64 DER"));

    QString text;
    for (int i = 0, line = 0; i < body.size(); i += lineLength, ++line) {
        if (line > 0)
            text += QLatin1Char('\n')
                + QString(line == 1 ? secondIndent : laterIndent, QLatin1Char(' '));
        text += body.mid(i, lineLength);
    }
    return { text, {} };
}

CloudQrData CloudQrData::fromConfig(const QString &qrText, const QString &publicKeyFile)
{
    if (!qrText.isEmpty())
        return { qrText, {} };
    if (publicKeyFile.isEmpty())
        return unprovisioned(QStringLiteral("no about/publicKeyFile configured"));
    QFile file(publicKeyFile);
    // A public key is a few hundred bytes; anything large is not one.
    if (!file.open(QIODevice::ReadOnly))
        return unprovisioned(
            QStringLiteral("cannot read %1: %2").arg(publicKeyFile, file.errorString()));
    CloudQrData data = fromPem(file.read(64 * 1024));
    if (!data.provisioned())
        data.problem = publicKeyFile + QStringLiteral(": ") + data.problem;
    return data;
}
