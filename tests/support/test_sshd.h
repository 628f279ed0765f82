#pragma once
// A test-only sshd on 127.0.0.1, in the foreground, that accepts one authorised-keys file and
// gives the remote user a home directory of the test's choosing. It needs root (to start
// sessions) and /usr/sbin/sshd; skipReason() says when either is missing.

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace pylon::test {

class TestSshd {
 public:
  ~TestSshd();

  // Why this machine cannot run the server ("" when it can).
  static QString skipReason();

  // Empty on success, else what went wrong. The host key and the configuration go into dir.
  QString start(const QString& dir, const QString& authorizedKeys, const QString& remoteHome);
  QString log();
  // Ends every connection the server holds (its per-connection processes are killed), as a
  // dropped network would; the server goes on listening.
  int killConnections();
  // The server's connection processes now.
  QList<qint64> connectionPids() const;

  // ssh options for a client of this server: no user configuration, no questions, no
  // known_hosts.
  static QString clientOptions();

  quint16 port = 0;

 private:
  QProcess m_proc;
  QByteArray m_log;
};

}  // namespace pylon::test
