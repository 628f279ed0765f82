#include "util/release_signature.h"

#include <memory>
#include <optional>
#include <openssl/evp.h>

namespace pylon::ReleaseSignature {
namespace {

constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;

std::optional<QByteArray> fromBase64(const QString& text) {
  const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

}  // namespace

Result verify(const QString& publicKey, const QByteArray& message, const QString& signature) {
  if (signature.trimmed().isEmpty()) return Result::error(QStringLiteral("app.updater.signature_missing"));
  const std::optional<QByteArray> key = fromBase64(publicKey);
  if (!key || key->size() != kKeyBytes) return Result::error(QStringLiteral("app.updater.bad_public_key"));
  const std::optional<QByteArray> sig = fromBase64(signature);
  if (!sig || sig->size() != kSignatureBytes) return Result::error(QStringLiteral("app.updater.bad_signature"));

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->constData()),
                                  size_t(key->size())),
      &EVP_PKEY_free);
  if (!pkey) return Result::error(QStringLiteral("app.updater.bad_public_key"));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 signs the message itself (no separate digest), so the one-shot call is the only form.
  const bool valid = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
                     EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->constData()), size_t(sig->size()),
                                      reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size())) == 1;
  if (!valid) return Result::error(QStringLiteral("app.updater.bad_signature"));
  return Result::ok(QStringLiteral("app.updater.signature_valid"));
}

}  // namespace pylon::ReleaseSignature
