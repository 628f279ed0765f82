// The program's HTTP requests, from a module opened when the first one is made.
//
// Qt's network library and what it links (Kerberos, proxy discovery, compression) are loaded
// and relocated at every start when linked: milliseconds of each start and about a megabyte
// resident, while only update checks, downloads and feedback use them. So the requests live in
// a module of their own, libpylon_http.so next to the app library (AppHttpClient and
// DownloadUtil), and these functions open it on first use. A module that cannot be opened
// fails each request with "app.http.network" and the loader's reason.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "util/result.h"

namespace pylon {

// What the module hands out: its request functions, by address.
struct HttpModuleApi {
  QCoro::Task<Result> (*getJson)(QString url);
  QCoro::Task<Result> (*getText)(QString url);
  QCoro::Task<Result> (*postJsonTo)(QString endpoint, Json body);
  QCoro::Task<Result> (*downloadToFile)(QString path, QString url, qint64 maxBytes);
};

namespace Http {

// The same requests as AppHttpClient's and DownloadUtil's (see there).
QCoro::Task<Result> getJson(QString url);
QCoro::Task<Result> getText(QString url);
QCoro::Task<Result> postJsonTo(QString endpoint, Json body);
QCoro::Task<Result> downloadToFile(QString path, QString url, qint64 maxBytes = 0);

// The last segment of the URL's path, or "download".
QString fileNameFromUrl(const QString& url);

// The module's path: libpylon_http.so in the app library's own directory.
QString modulePath();

}  // namespace Http

}  // namespace pylon
