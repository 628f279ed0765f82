/*
 * Two stateless singletons implement AppOutput. CliOutput writes prefixed lines to the terminal,
 * and SilentOutput sends the unprefixed text to the logger. Both append an optional error code in
 * parentheses.
 */
#include "util/app_output.h"

#include <cstdio>

#include "util/logger.h"

namespace pylon {
namespace {
void writeLine(std::FILE* stream, const QString& line) {
  const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
  // Flushing after each line keeps stdout and stderr lines in the order they were written, and no
  // line stays buffered if the process ends abruptly.
  std::fflush(stream);
}
const QString kPrefix = QStringLiteral("pylon: ");
QString withCode(const QString& text, const QString& code) {
  // The text "download failed" with code "x.y" becomes "download failed (x.y)"; an empty code
  // leaves the text unchanged.
  return code.isEmpty() ? text : text + QStringLiteral(" (") + code + QLatin1Char(')');
}
}  // namespace

void writeStdout(const QString& line) { writeLine(stdout, line); }
void writeStderr(const QString& line) { writeLine(stderr, line); }

const CliOutput& CliOutput::instance() {
  // Constructed once on first call; callers share this one reference.
  static const CliOutput out;
  return out;
}
void CliOutput::showInfo(const QString& text) const { writeStdout(kPrefix + text); }
void CliOutput::showSuccess(const QString& text) const { writeStdout(kPrefix + text); }
void CliOutput::showProgress(const QString& text) const { writeStdout(kPrefix + text); }
void CliOutput::showError(const QString& text, const QString& code) const {
  writeStderr(kPrefix + withCode(text, code));
}

const SilentOutput& SilentOutput::instance() {
  static const SilentOutput out;
  return out;
}
void SilentOutput::showInfo(const QString& text) const { Logger::info(text); }
void SilentOutput::showSuccess(const QString& text) const { Logger::info(text); }
void SilentOutput::showProgress(const QString& text) const { Logger::info(text); }
// Only errors use the error level; info, success and progress all become plain info lines without
// the "pylon: " prefix.
void SilentOutput::showError(const QString& text, const QString& code) const {
  Logger::error(withCode(text, code));
}

}  // namespace pylon
