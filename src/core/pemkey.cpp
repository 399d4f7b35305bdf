#include "pemkey.h"

#include <QRegularExpression>

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include <memory>

namespace {

struct PubkeyDeleter
{
    void operator()(gnutls_pubkey_st *key) const { gnutls_pubkey_deinit(key); }
};
using Pubkey = std::unique_ptr<gnutls_pubkey_st, PubkeyDeleter>;

QString gnutlsText(int code)
{
    return QString::fromUtf8(gnutls_strerror(code));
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
    if (body.isEmpty() || !decoded || decoded.decoded.isEmpty()) {
        key.problem = QStringLiteral("the PUBLIC KEY block is not Base64");
        return key;
    }
    const QByteArray &der = decoded.decoded;

    // GnuTLS reads the SubjectPublicKeyInfo: its lengths are checked in full width on every
    // board, and only a public key it understands (a private key pasted into the block, a bare
    // RSA key without its algorithm, an unknown algorithm) is taken.
    gnutls_pubkey_t raw = nullptr;
    if (const int rc = gnutls_pubkey_init(&raw); rc < 0) {
        key.problem = QStringLiteral("the key cannot be read: ") + gnutlsText(rc);
        return key;
    }
    const Pubkey reader(raw);
    gnutls_datum_t in { reinterpret_cast<unsigned char *>(const_cast<char *>(der.constData())),
        unsigned(der.size()) };
    if (const int rc = gnutls_pubkey_import(reader.get(), &in, GNUTLS_X509_FMT_DER); rc < 0) {
        key.problem = QStringLiteral("the PUBLIC KEY block is not a DER SubjectPublicKeyInfo "
                                     "(algorithm and public key): ")
            + gnutlsText(rc);
        return key;
    }
    // The parser is lenient about how lengths are written (BER forms); the QR code must carry
    // the one DER encoding of the key the companion app reads, so the key is taken only when it
    // is exactly what GnuTLS writes for it.
    gnutls_datum_t out { nullptr, 0 };
    const int exported = gnutls_pubkey_export2(reader.get(), GNUTLS_X509_FMT_DER, &out);
    const QByteArray canonical = exported < 0
        ? QByteArray()
        : QByteArray(reinterpret_cast<const char *>(out.data), qsizetype(out.size));
    gnutls_free(out.data);
    if (canonical != der) {
        key.problem = QStringLiteral(
            "the PUBLIC KEY block is not in DER form (lengths or parameters written otherwise)");
        return key;
    }
    key.body = QString::fromLatin1(der.toBase64());

    unsigned int bits = 0;
    const int algorithm = gnutls_pubkey_get_pk_algorithm(reader.get(), &bits);
    if (algorithm != GNUTLS_PK_RSA)
        key.warning = QStringLiteral("not an RSA key; the companion app expects RSA 1024 bits");
    else if (bits != 1024)
        key.warning
            = QStringLiteral("an RSA key of %1 bits; the companion app expects 1024").arg(bits);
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
