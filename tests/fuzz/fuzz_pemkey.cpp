// Fuzzes the public key reader: any file content is either a key (whose Base64 body decodes and
// whose QR layout holds the whole body) or refused with a reason, never a crash.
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
    if (!QByteArray::fromBase64Encoding(
            key.body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors))
        fail("the body is not Base64", input);
    QString joined = key.qrLayout();
    static const QRegularExpression space(QStringLiteral("[\\n ]"));
    joined.remove(space);
    if (joined != key.body)
        fail("the QR layout does not hold the body", input);
    return 0;
}
