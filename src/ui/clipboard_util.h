#pragma once

#include <QString>

#include "util/result.h"

namespace pylon {

// The four in-memory clipboard slots (indexes 0..3, shown as 1..4) and the system clipboard.
namespace ClipboardUtil {
constexpr int kSlotCount = 4;

QString readSlot(int index);
bool slotHasContent(int index);
Result copyToSlot(int index, const QString& text);
Result clearSlot(int index);
// One line: line breaks become blanks; longer than maxLen gets cut with "…".
QString slotPreview(int index, int maxLen = 24);

// False for empty text, which leaves the clipboard alone.
bool copyText(const QString& text);
QString readText();
}  // namespace ClipboardUtil

}  // namespace pylon
