/*
 * Quotes one argument as a single word for a POSIX shell, for PowerShell, or for Windows C-runtime
 * argument parsing.
 */
#include "util/shell_quote.h"

namespace pylon::ShellQuote {
namespace {

QString quoteWindowsArgv(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("\"\"");
  // Text without a space, tab or quote is returned unchanged, backslashes included.
  if (!text.contains(' ') && !text.contains('\t') && !text.contains('"')) return text;
  QString out = QStringLiteral("\"");
  int backslashes = 0;
  for (QChar c : text) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes
      // "a\\\"b".
      out += QString(2 * backslashes + 1, '\\') + c;
      backslashes = 0;
    } else {
      out += QString(backslashes, '\\') + c;
      backslashes = 0;
    }
  }
  // Trailing backslashes are doubled so the closing quote stays a delimiter.
  out += QString(2 * backslashes, '\\') + '"';
  return out;
}

}  // namespace

QString quote(ShellDialect dialect, const QString& text) {
  switch (dialect) {
    // A quote closes the run, is escaped, and reopens it: it's becomes 'it'\''s'.
    case ShellDialect::posix: return '\'' + QString(text).replace('\'', QStringLiteral("'\\''")) + '\'';
    case ShellDialect::powerShell: return '\'' + QString(text).replace('\'', QStringLiteral("''")) + '\'';
    case ShellDialect::windowsArgv: return quoteWindowsArgv(text);
  }
  return text;
}

}  // namespace pylon::ShellQuote
