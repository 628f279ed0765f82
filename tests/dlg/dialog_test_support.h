#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "dlg/app_dialog.h"
#include "support/test_support.h"

namespace pylon::test {

// The dialog of that type shown now (after a command opened it), waiting up to five seconds;
// null when none shows.
template <typename Dialog>
Dialog* openDialog() {
  Dialog* found = nullptr;
  waitUntil(
      [&] {
        for (QWidget* w : QApplication::allWidgets()) {
          if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) found = d;
        }
        return found != nullptr;
      },
      std::chrono::seconds(5));
  return found;
}

// A shown window for dialogs to open over, under the light theme.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(800, 600);
    host.show();
  }

  // The result of a dialog that has already been closed by the test's input.
  template <typename T>
  T finish(QCoro::Task<T>&& task) {
    return pylon::test::await(std::move(task));
  }

  // Clicks the widget in the middle.
  static void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
  }

  template <typename W = QWidget>
  static W* child(QWidget* parent, const char* name) {
    return parent->findChild<W*>(QString::fromLatin1(name));
  }

  QWidget host;
};

}  // namespace pylon::test
