#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "dlg/app_dialog.h"
#include "support/test_support.h"

namespace pylon::test {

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
