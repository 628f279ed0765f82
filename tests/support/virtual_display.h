#pragma once

#include <QProcess>
#include <QString>

namespace pylon::test {

// A private X server for one test. The server picks a free display number itself and reports
// it (-displayfd), so tests running side by side never race for the same number; it does not
// reset when its last client leaves (-noreset), which would refuse a window started again
// right after the first one quit.
class VirtualDisplay {
 public:
  bool start();
  ~VirtualDisplay();
  const QString& name() const { return m_name; }

 private:
  QProcess m_server;
  QString m_name;
};

}  // namespace pylon::test
