#include "util/release_signature.h"

#include <dlfcn.h>

#include <memory>
#include <optional>
#include <openssl/evp.h>

namespace pylon::ReleaseSignature {
namespace {

// libcrypto is opened at the first check, not linked: nothing needs it before an update
// arrives, and loading it with the program costs every start milliseconds and megabytes of
// mapped pages. Declared from OpenSSL's own header, so each call keeps its real signature.
struct Crypto {
  decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
  decltype(&EVP_PKEY_free) freeKey = nullptr;
  decltype(&EVP_MD_CTX_new) newContext = nullptr;
  decltype(&EVP_MD_CTX_free) freeContext = nullptr;
  decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
  decltype(&EVP_DigestVerify) verify = nullptr;

  // Null when the library or one of its functions is missing.
  static const Crypto* get() {
    static const std::optional<Crypto> loaded = load();
    return loaded ? &*loaded : nullptr;
  }

 private:
  static std::optional<Crypto> load() {
#ifdef __APPLE__
    const char* const names[] = {"libcrypto.3.dylib"};
#else
    const char* const names[] = {"libcrypto.so.3"};
#endif
    void* library = nullptr;
    for (const char* name : names) {
      if ((library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    }
    if (!library) return std::nullopt;  // stays open for the life of the process when found
    Crypto c;
    const bool found = bind(library, "EVP_PKEY_new_raw_public_key", c.newRawPublicKey) &&
                       bind(library, "EVP_PKEY_free", c.freeKey) && bind(library, "EVP_MD_CTX_new", c.newContext) &&
                       bind(library, "EVP_MD_CTX_free", c.freeContext) &&
                       bind(library, "EVP_DigestVerifyInit", c.verifyInit) && bind(library, "EVP_DigestVerify", c.verify);
    if (!found) return std::nullopt;
    return c;
  }

  template <typename Function>
  static bool bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
  }
};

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
