#pragma once

#include <QByteArray>
#include <QString>

#include "util/result.h"

namespace pylon {

// Detached Ed25519 signatures over the exact bytes of a release manifest or a check-API
// answer (made by scripts/sign_release.sh). The checking is OpenSSL's.
namespace ReleaseSignature {
// publicKey: the raw 32-byte key in base64; signature: the 64-byte signature in base64.
// "app.updater.signature_valid", or "app.updater.signature_missing" (no signature given),
// "app.updater.bad_signature" (it does not match, or is not a signature at all) or
// "app.updater.bad_public_key" (the build's key is unusable).
Result verify(const QString& publicKey, const QByteArray& message, const QString& signature);
}  // namespace ReleaseSignature

}  // namespace pylon
