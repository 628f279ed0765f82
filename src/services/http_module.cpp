// The entry point of libpylon_http.so, the module the app library opens for its first HTTP
// request (services/http.h).
#include "services/app_http_client.h"
#include "services/download_util.h"
#include "services/http.h"

extern "C" __attribute__((visibility("default"))) const pylon::HttpModuleApi* pylon_http_module() {
  static const pylon::HttpModuleApi api{
      &pylon::AppHttpClient::getJson,
      &pylon::AppHttpClient::getText,
      &pylon::AppHttpClient::postJsonTo,
      &pylon::DownloadUtil::downloadToFile,
  };
  return &api;
}
