#pragma once

#include <QString>
#include <QStringList>

#include "util/logger.h"

namespace pylon::test {

// Collects every log line written while it lives.
class LogCapture {
 public:
  LogCapture() : m_id(Logger::addListener([this](Logger::Level, const QString& line) { lines << line; })) {}
  ~LogCapture() { Logger::removeListener(m_id); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QString all() const { return lines.join('\n'); }
  QStringList lines;

 private:
  int m_id;
};

}  // namespace pylon::test
