#include "support/http_test_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace pylon::test {

bool HttpTestServer::makeSelfSignedCertificate(const QString& dir, QString* certPath, QString* keyPath) {
  *certPath = dir + "/cert.pem";
  *keyPath = dir + "/key.pem";
  QProcess openssl;
  openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", *keyPath, "-out", *certPath,
                            "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  // openssl gets up to 60 seconds. Failure to start, a timeout or a non-zero exit all give false.
  return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

HttpTestServer::HttpTestServer(bool tls) : m_tls(tls) {
  if (tls) {
    // These statics are initialised on the first TLS server only, so later servers reuse the same
    // files.
    static QTemporaryDir certDir;  // one certificate per test program is enough
    static QString cert, key;
    static const bool made = makeSelfSignedCertificate(certDir.path(), &cert, &key);
    auto server = std::make_unique<QSslServer>();
    // If openssl failed, the server listens without a certificate configured.
    if (made) {
      QSslConfiguration config = QSslConfiguration::defaultConfiguration();
      QFile certFile(cert), keyFile(key);
      certFile.open(QIODevice::ReadOnly);
      keyFile.open(QIODevice::ReadOnly);
      config.setLocalCertificate(QSslCertificate(certFile.readAll()));
      config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
      // Clients are not asked for a certificate of their own.
      config.setPeerVerifyMode(QSslSocket::VerifyNone);
      server->setSslConfiguration(config);
    }
    m_server = std::move(server);
  } else {
    m_server = std::make_unique<QTcpServer>();
  }
  // Both server types add a connection to the pending queue only when it is ready to use; for
  // QSslServer that is after the handshake.
  QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) onConnection(socket);
  });
  // Port 0 lets the system pick a free port, which baseUrl reads back from serverPort().
  m_server->listen(QHostAddress::LocalHost, 0);
}

HttpTestServer::~HttpTestServer() = default;

bool HttpTestServer::isListening() const { return m_server->isListening(); }

QString HttpTestServer::baseUrl() const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(m_server->serverPort());
}

void HttpTestServer::route(const QByteArray& path, Response response) { m_routes.insert(path, std::move(response)); }

void HttpTestServer::onConnection(QTcpSocket* socket) {
  // The buffer is shared by every readyRead call on this socket, so partial requests accumulate
  // across calls.
  auto buffer = std::make_shared<QByteArray>();
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
    buffer->append(socket->readAll());
    const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    Request request;
    const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qint64 length = request.headers.value("content-length", "0").toLongLong();
    // The body starts four bytes after the blank line: with headEnd 40 and Content-Length 10, 54
    // bytes are needed.
    if (buffer->size() < headEnd + 4 + length) return;  // wait for the whole body
    request.body = buffer->mid(headEnd + 4, length);
    // Clearing lets a later request on the same socket start from an empty buffer.
    buffer->clear();
    m_requests << request;
    answer(socket, request);
  });
}

void HttpTestServer::answer(QTcpSocket* socket, const Request& request) {
  QByteArray path = request.path;
  // The query string is ignored when looking up a route.
  if (const qsizetype q = path.indexOf('?'); q >= 0) path = path.left(q);
  const Response r = m_routes.value(path, Response{404, "not found", "text/plain"});
  if (r.neverAnswer) return;
  QByteArray body = r.body;
  if (!r.bodyFile.isEmpty()) {
    QFile f(r.bodyFile);
    if (f.open(QIODevice::ReadOnly)) body = f.readAll();
  }
  QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
  head += "Content-Type: " + r.contentType + "\r\n";
  const bool streamed = r.endless || r.dripMs > 0;
  // Streamed responses never announce a length.
  if (r.announceLength && !streamed) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
  head += "Connection: close\r\n\r\n";
  socket->write(head);
  if (r.endless) {
    // Keeps a bounded amount queued and tops it up as the client reads.
    const QByteArray chunk = body.isEmpty() ? QByteArray(64 * 1024, 'x') : body.repeated(qMax<qsizetype>(1, 65536 / body.size()));
    auto topUp = [socket, chunk] {
      while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024) socket->write(chunk);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
    return;
  }
  if (r.dripMs > 0) {
    auto* timer = new QTimer(socket);
    auto next = std::make_shared<qsizetype>(0);
    const QByteArray bytes = body.isEmpty() ? QByteArray("x") : body;
    QObject::connect(timer, &QTimer::timeout, socket, [socket, next, bytes] {
      // One byte per tick, cycling through the body, and the connection is never closed.
      socket->write(bytes.mid(*next % bytes.size(), 1));
      ++*next;
    });
    timer->start(r.dripMs);
    return;
  }
  if (r.stallAfter >= 0) {
    // Only the first stallAfter bytes are sent, and the socket stays open.
    socket->write(body.left(r.stallAfter));
    return;
  }
  socket->write(body);
  socket->disconnectFromHost();
}

}  // namespace pylon::test
