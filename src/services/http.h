// The program's HTTP requests, from a module opened when the first one is made.
//
// Qt's network library and what it links (Kerberos, proxy discovery, compression) are loaded
// and relocated at every start when linked: milliseconds of each start and about a megabyte
// resident, while only update checks, downloads and feedback use them. So the requests live in
// a module of their own, libpylon_http.so next to the app library (AppHttpClient and
// DownloadUtil), and these functions open it on first use. A module that cannot be opened
// fails each request with "app.http.network" and the loader's reason. The window goes further
// and makes each request in a worker process (useWorkerProcess below).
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

// Requests in worker processes.
//
// Once loaded, the network library and TLS stay resident for the rest of the process: about
// 7 MiB for a window that checks for updates once a week. So the window makes its requests in
// workers: each request starts this installation's program (workerProgram()) as
// "pylon --http-worker", writes the request to its standard input and reads the result from its
// standard output; the worker makes the request with the module and exits. A fault in the
// network stack then cannot take the terminals with it either. Off unless turned on (the
// command-line modes end after their request anyway).
void useWorkerProcess(bool on);
inline constexpr char kWorkerArgument[] = "--http-worker";
// The program next to the app library: the worker for requests made from this library.
QString workerProgram();
// The worker's side: the result of one request (as a parent writes it), as text for the parent.
QCoro::Task<QByteArray> answerWorkerRequest(QByteArray request);

}  // namespace Http

}  // namespace pylon
