#include "pemkey.h"

#include <QRegularExpression>

namespace {

// One DER element at `pos`: its tag, where its contents start, and their length. False when the
// element does not fit in `der`.
bool derElement(const QByteArray &der, qsizetype pos, uchar *tag, qsizetype *start, qsizetype *len)
{
    if (pos + 2 > der.size())
        return false;
    *tag = uchar(der.at(pos));
    qsizetype p = pos + 1;
    const uchar first = uchar(der.at(p++));
    qsizetype length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        const int bytes = first & 0x7F;
        if (bytes == 0 || bytes > 4 || p + bytes > der.size())
            return false;
        for (int i = 0; i < bytes; ++i)
            length = (length << 8) | uchar(der.at(p++));
    }
    if (length > der.size() - p)
        return false;
    *start = p;
    *len = length;
    return true;
}

// A SubjectPublicKeyInfo that fills `der`: SEQUENCE { algorithm SEQUENCE { OID, ... },
// subjectPublicKey BIT STRING } and nothing else. An empty SEQUENCE, a PKCS#1 RSAPublicKey
// (SEQUENCE of two INTEGERs) or a private key (it starts with an INTEGER version) is not one.
bool isSubjectPublicKeyInfo(const QByteArray &der)
{
    uchar tag = 0;
    qsizetype start = 0, len = 0;
    if (!derElement(der, 0, &tag, &start, &len) || tag != 0x30 || start + len != der.size())
        return false;
    const QByteArray spki = der.mid(start, len);
    if (!derElement(spki, 0, &tag, &start, &len) || tag != 0x30)
        return false;
    const QByteArray algorithm = spki.mid(start, len);
    const qsizetype afterAlgorithm = start + len;
    qsizetype oStart = 0, oLen = 0;
    if (!derElement(algorithm, 0, &tag, &oStart, &oLen) || tag != 0x06 || oLen < 1)
        return false;
    // The BIT STRING: an unused-bits count (0 to 7) and at least one byte of key, ending the
    // structure.
    if (!derElement(spki, afterAlgorithm, &tag, &start, &len) || tag != 0x03 || len < 2
        || uchar(spki.at(start)) > 7 || start + len != spki.size())
        return false;
    return true;
}

// The RSA modulus size in bits, or 0 when the key is not RSA (or not readable as such).
int rsaModulusBits(const QByteArray &der)
{
    static const QByteArray rsaOid = QByteArray::fromHex("2a864886f70d010101");
    uchar tag = 0;
    qsizetype start = 0, len = 0;
    // SubjectPublicKeyInfo ::= SEQUENCE { algorithm SEQUENCE { OID, params }, BIT STRING }
    if (!derElement(der, 0, &tag, &start, &len) || tag != 0x30)
        return 0;
    const QByteArray spki = der.mid(start, len);
    if (!derElement(spki, 0, &tag, &start, &len) || tag != 0x30)
        return 0;
    const QByteArray algorithm = spki.mid(start, len);
    const qsizetype afterAlgorithm = start + len;
    qsizetype oStart = 0, oLen = 0;
    if (!derElement(algorithm, 0, &tag, &oStart, &oLen) || tag != 0x06
        || algorithm.mid(oStart, oLen) != rsaOid)
        return 0;
    if (!derElement(spki, afterAlgorithm, &tag, &start, &len) || tag != 0x03 || len < 1)
        return 0;
    const QByteArray rsaKey = spki.mid(start + 1, len - 1); // after the unused-bits byte
    if (!derElement(rsaKey, 0, &tag, &start, &len) || tag != 0x30)
        return 0;
    const QByteArray numbers = rsaKey.mid(start, len);
    if (!derElement(numbers, 0, &tag, &start, &len) || tag != 0x02 || len < 1)
        return 0;
    QByteArray modulus = numbers.mid(start, len);
    while (!modulus.isEmpty() && modulus.at(0) == 0)
        modulus.remove(0, 1);
    if (modulus.isEmpty())
        return 0;
    int bits = int(modulus.size()) * 8;
    for (uchar top = uchar(modulus.at(0)); !(top & 0x80); top <<= 1)
        --bits;
    return bits;
}

} // namespace

PemKey PemKey::parse(const QByteArray &pem)
{
    PemKey key;
    static const QRegularExpression block(
        QStringLiteral("-----BEGIN PUBLIC KEY-----([A-Za-z0-9+/=\\s]*?)-----END PUBLIC KEY-----"));
    const QRegularExpressionMatch match = block.match(QString::fromLatin1(pem));
    if (!match.hasMatch()) {
        key.problem = QStringLiteral("no PEM \"PUBLIC KEY\" block");
        return key;
    }
    QString body = match.captured(1);
    static const QRegularExpression space(QStringLiteral("\\s"));
    body.remove(space);
    const auto decoded
        = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (body.isEmpty() || !decoded) {
        key.problem = QStringLiteral("the PUBLIC KEY block is not Base64");
        return key;
    }
    // Nothing but a public key goes into the QR text: a private key pasted into the block, or a
    // bare RSA key without its algorithm, is refused.
    if (!isSubjectPublicKeyInfo(decoded.decoded)) {
        key.problem = QStringLiteral(
            "the PUBLIC KEY block is not a DER SubjectPublicKeyInfo (algorithm and public key)");
        return key;
    }
    key.body = body;
    const int bits = rsaModulusBits(decoded.decoded);
    if (bits != 1024)
        key.warning = bits == 0
            ? QStringLiteral("not an RSA key; the companion app expects RSA 1024 bits")
            : QStringLiteral("an RSA key of %1 bits; the companion app expects 1024").arg(bits);
    return key;
}

QString PemKey::qrLayout() const
{
    QString text;
    for (qsizetype i = 0, line = 0; i < body.size(); i += 64, ++line) {
        if (line > 0)
            text += u'\n' + QString(line == 1 ? 24 : 18, u' ');
        text += body.mid(i, 64);
    }
    return text;
}
