#pragma once

// Values fixed when the program is built (CMake cache variables). Read them through
// AppConfig; only this header and the generated build_info.cpp know where they come from.
namespace pylon::build {
extern const char* const version;
extern const char* const productUrl;
extern const char* const author;
extern const char* const contactUrl;
extern const char* const servicesUrl;
extern const char* const updateApiUrl;
extern const char* const downloadSiteUrl;
extern const char* const feedbackUrl;
extern const long long maxDownloadBytes;
extern const char* const updatePublicKey;
}  // namespace pylon::build
