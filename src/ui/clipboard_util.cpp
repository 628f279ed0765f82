/*
 * Keeps four strings in a process-wide array, created on first use, next to thin wrappers over the
 * system clipboard. Each slot function checks the index first, so out-of-range indexes give an
 * empty string or an error Result. The system clipboard functions answer false or empty when Qt
 * has no clipboard.
 */
#include "ui/clipboard_util.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <array>

namespace pylon::ClipboardUtil {
namespace {
std::array<QString, kSlotCount>& slots() {
  static std::array<QString, kSlotCount> s;
  return s;
}
bool validIndex(int index) { return index >= 0 && index < kSlotCount; }
}  // namespace

QString readSlot(int index) { return validIndex(index) ? slots()[size_t(index)] : QString(); }
bool slotHasContent(int index) { return !readSlot(index).isEmpty(); }

Result copyToSlot(int index, const QString& text) {
  if (!validIndex(index)) return Result::error(QStringLiteral("app.clipboard.invalid_slot"));
  if (text.isEmpty()) return Result::error(QStringLiteral("app.clipboard.nothing_to_copy"));
  slots()[size_t(index)] = text;
  return Result::ok(QStringLiteral("app.clipboard.stored"));
}

Result clearSlot(int index) {
  if (!validIndex(index)) return Result::error(QStringLiteral("app.clipboard.invalid_slot"));
  slots()[size_t(index)].clear();
  return Result::ok(QStringLiteral("app.clipboard.cleared"));
}

QString slotPreview(int index, int maxLen) {
  // Each run of CR and LF becomes one blank before trimming, so "a\r\n\nb" previews as "a b".
  static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
  QString text = readSlot(index);
  if (text.isEmpty()) return {};
  text = text.replace(breaks, QStringLiteral(" ")).trimmed();
  // With maxLen 24, a 30-character text keeps 24 characters plus the ellipsis, 25 in all.
  if (text.size() > maxLen) text = text.left(maxLen) + QString::fromUtf8("\u2026");
  return text;
}

bool copyText(const QString& text) {
  if (text.isEmpty() || !QGuiApplication::clipboard()) return false;
  QGuiApplication::clipboard()->setText(text);
  return true;
}

QString readText() {
  return QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
}

}  // namespace pylon::ClipboardUtil
