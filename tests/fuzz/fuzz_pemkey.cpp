// Fuzzes the public key reader: any file content is either a key (whose Base64 body decodes to
// one DER SubjectPublicKeyInfo and whose QR layout holds the whole body) or refused with a
// reason, never a crash.
#include "pemkey.h"

#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what, const QByteArray &input)
{
    std::fprintf(
        stderr, "PEM key fuzzer: %s\ninput: %s\n", what, input.toPercentEncoding().constData());
    std::abort();
}

// One DER element at `at`: its tag, and where its content starts and ends. Definite lengths only,
// in their shortest form, as DER requires.
struct Element
{
    quint8 tag = 0;
    qsizetype content = 0;
    qsizetype end = 0;
};

bool readElement(const QByteArray &der, qsizetype at, qsizetype limit, Element &out)
{
    if (at + 2 > limit)
        return false;
    out.tag = quint8(der.at(at));
    const quint8 first = quint8(der.at(at + 1));
    qsizetype length = 0;
    qsizetype pos = at + 2;
    if (first < 0x80) {
        length = first;
    } else {
        const int bytes = first & 0x7f;
        if (bytes == 0 || bytes > 4 || pos + bytes > limit || der.at(pos) == 0)
            return false;
        for (int i = 0; i < bytes; ++i)
            length = (length << 8) | quint8(der.at(pos + i));
        pos += bytes;
        if (length < 0x80)
            return false;
    }
    if (length > limit - pos)
        return false;
    out.content = pos;
    out.end = pos + length;
    return true;
}

// SubjectPublicKeyInfo ::= SEQUENCE { algorithm SEQUENCE { OBJECT IDENTIFIER, ... },
// subjectPublicKey BIT STRING }, and nothing after it.
bool isSubjectPublicKeyInfo(const QByteArray &der)
{
    Element outer, algorithm, oid, key;
    if (!readElement(der, 0, der.size(), outer) || outer.tag != 0x30 || outer.end != der.size())
        return false;
    if (!readElement(der, outer.content, outer.end, algorithm) || algorithm.tag != 0x30)
        return false;
    if (!readElement(der, algorithm.content, algorithm.end, oid) || oid.tag != 0x06
        || oid.end == oid.content)
        return false;
    if (!readElement(der, algorithm.end, outer.end, key) || key.tag != 0x03
        || key.end == key.content || quint8(der.at(key.content)) > 7)
        return false;
    return key.end == outer.end;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const PemKey key = PemKey::parse(input);
    if (!key.valid()) {
        if (key.problem.isEmpty())
            fail("refused without a reason", input);
        return 0;
    }
    if (!key.problem.isEmpty())
        fail("a key with a problem", input);
    const auto der = QByteArray::fromBase64Encoding(
        key.body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!der)
        fail("the body is not Base64", input);
    if (!isSubjectPublicKeyInfo(*der))
        fail("a key that is not one DER SubjectPublicKeyInfo", input);
    QString joined = key.qrLayout();
    static const QRegularExpression space(QStringLiteral("[\\n ]"));
    joined.remove(space);
    if (joined != key.body)
        fail("the QR layout does not hold the body", input);
    return 0;
}
