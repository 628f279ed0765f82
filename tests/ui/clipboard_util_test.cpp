/*
 * Exercises numbered text slots and the system clipboard: slot calls return a result code, invalid
 * slots and empty text are refused, and previews flatten and shorten the stored text.
 */
#include <gtest/gtest.h>

#include "ui/clipboard_util.h"

using namespace pylon;

TEST(ClipboardUtilTest, SlotsAndPreviews) {
  EXPECT_EQ(ClipboardUtil::copyToSlot(4, "x").code, "app.clipboard.invalid_slot");
  EXPECT_EQ(ClipboardUtil::readSlot(4), "");
  EXPECT_EQ(ClipboardUtil::copyToSlot(0, "").code, "app.clipboard.nothing_to_copy");
  EXPECT_EQ(ClipboardUtil::copyToSlot(1, "line one\r\nline two\n").code, "app.clipboard.stored");
  // The preview joins lines with one space and drops the trailing break, while the slot keeps the
  // text unchanged.
  EXPECT_EQ(ClipboardUtil::slotPreview(1), "line one line two");
  EXPECT_EQ(ClipboardUtil::readSlot(1), "line one\r\nline two\n");  // stored as given
  ClipboardUtil::copyToSlot(2, QString(30, 'a'));
  // By default 30 characters become 24 plus an ellipsis; with a limit of 48 all 30 show.
  EXPECT_EQ(ClipboardUtil::slotPreview(2), QString(24, 'a') + QString::fromUtf8("\u2026"));
  EXPECT_EQ(ClipboardUtil::slotPreview(2, 48), QString(30, 'a'));
  EXPECT_EQ(ClipboardUtil::clearSlot(2).code, "app.clipboard.cleared");
  EXPECT_FALSE(ClipboardUtil::slotHasContent(2));
  EXPECT_EQ(ClipboardUtil::clearSlot(-1).code, "app.clipboard.invalid_slot");
}

TEST(ClipboardUtilTest, SystemClipboardLeftAloneForEmptyText) {
  ASSERT_TRUE(ClipboardUtil::copyText("kept"));
  EXPECT_FALSE(ClipboardUtil::copyText(""));
  EXPECT_EQ(ClipboardUtil::readText(), "kept");
}
