#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslServer>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <memory>

namespace pylon::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests: plain or TLS (with a self-signed
// certificate it makes with the openssl tool), fixed answers per path, and misbehaviours on
// demand (never answering, stalling mid-body, endless and dripping bodies).
class HttpTestServer {
 public:
  struct Response {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    QString bodyFile;           // streamed from this file instead of body
    bool neverAnswer = false;   // read the request, then stay silent
    qint64 stallAfter = -1;     // send the head and this many body bytes, then stay silent
    bool endless = false;       // send the head, then the body over and over, never ending
    int dripMs = 0;             // send the body one byte every this many milliseconds
    bool announceLength = true; // send a Content-Length (endless and drip answers never do)
  };
  struct Request {
    QByteArray method, path, body;
    QHash<QByteArray, QByteArray> headers;  // lower-case names
  };

  explicit HttpTestServer(bool tls = false);
  ~HttpTestServer();
  bool isListening() const;
  QString baseUrl() const;  // http(s)://127.0.0.1:port
  void route(const QByteArray& path, Response response);
  const QList<Request>& requests() const { return m_requests; }

  // Makes a self-signed certificate for 127.0.0.1 in the directory; false when openssl fails.
  static bool makeSelfSignedCertificate(const QString& dir, QString* certPath, QString* keyPath);

 private:
  void onConnection(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const Request& request);

  std::unique_ptr<QTcpServer> m_server;
  bool m_tls;
  QHash<QByteArray, Response> m_routes;
  QList<Request> m_requests;
  QString m_certDir;
};

}  // namespace pylon::test
