#pragma once

#include <QByteArray>
#include <QString>

// A PEM "PUBLIC KEY" file: one DER SubjectPublicKeyInfo in Base64. `body` is the Base64 text
// without line breaks (what the cloud QR code lays out); empty with a `problem` when the file is
// not one. `warning` is set for a key that is valid but not the RSA key of 1024 bits whose
// layout the companion app expects (it is still shown).
struct PemKey
{
    QString body;
    QString problem;
    QString warning;

    bool valid() const { return !body.isEmpty(); }
    // The body in lines of 64, joined by line feeds, the second line indented by 24 spaces and
    // every later one by 18: the layout the companion app reads from the cloud QR code.
    QString qrLayout() const;

    static PemKey parse(const QByteArray &pem);
};
