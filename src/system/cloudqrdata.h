#pragma once

#include <QString>

// `cloudQrData`: the text the about page's QR code encodes, with which the companion app links
// the device to the cloud service. It is the device's public key as the app expects it: the
// Base64 body of the PEM "PUBLIC KEY" file in lines of 64 characters, joined by line feeds, the
// second line indented by 24 spaces and every later one by 18 (279 characters for an RSA key of
// 1024 bits). A text configured verbatim ("about/qrText") takes its place. DeviceConfig::load
// works it out once, at start (the one path); the about page takes it from there.
struct CloudQrData
{
    QString text; // empty: not provisioned
    QString problem; // why not, for the diagnostic line

    bool provisioned() const { return !text.isEmpty(); }
};
