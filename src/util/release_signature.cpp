#include "util/release_signature.h"

#include <memory>
#include <optional>
#include <openssl/evp.h>

#include "util/lazy_library.h"

namespace pylon::ReleaseSignature {
namespace {

constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;

// libcrypto is opened at the first check, not linked: nothing needs it before an update
// arrives. Declared from OpenSSL's own header, so each call keeps its real signature.
struct Crypto {
  decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
  decltype(&EVP_PKEY_free) freeKey = nullptr;
  decltype(&EVP_MD_CTX_new) newContext = nullptr;
  decltype(&EVP_MD_CTX_free) freeContext = nullptr;
  decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
  decltype(&EVP_DigestVerify) verify = nullptr;

  // Null when the library or one of its functions is missing.
  static const Crypto* get() {
    static const std::optional<Crypto> loaded = []() -> std::optional<Crypto> {
#ifdef __APPLE__
      static const LazyLibrary library({"libcrypto.3.dylib"});
#else
      static const LazyLibrary library({"libcrypto.so.3"});
#endif
      Crypto c;
      const bool found = library.bind("EVP_PKEY_new_raw_public_key", c.newRawPublicKey) &&
                         library.bind("EVP_PKEY_free", c.freeKey) && library.bind("EVP_MD_CTX_new", c.newContext) &&
                         library.bind("EVP_MD_CTX_free", c.freeContext) &&
                         library.bind("EVP_DigestVerifyInit", c.verifyInit) &&
                         library.bind("EVP_DigestVerify", c.verify);
      if (!found) return std::nullopt;
      return c;
    }();
    return loaded ? &*loaded : nullptr;
  }
};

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

  // Without the library nothing can be checked, so nothing passes.
  const Crypto* crypto = Crypto::get();
  if (!crypto) {
    return Result::error(QStringLiteral("app.updater.bad_signature"),
                         {.cause = QStringLiteral("the system's libcrypto (OpenSSL 3) could not be loaded")});
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      crypto->newRawPublicKey(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->constData()),
                              size_t(key->size())),
      crypto->freeKey);
  if (!pkey) return Result::error(QStringLiteral("app.updater.bad_public_key"));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(crypto->newContext(), crypto->freeContext);
  // Ed25519 signs the message itself (no separate digest), so the one-shot call is the only form.
  const bool valid =
      ctx && crypto->verifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
      crypto->verify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->constData()), size_t(sig->size()),
                     reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size())) == 1;
  if (!valid) return Result::error(QStringLiteral("app.updater.bad_signature"));
  return Result::ok(QStringLiteral("app.updater.signature_valid"));
}

}  // namespace pylon::ReleaseSignature
