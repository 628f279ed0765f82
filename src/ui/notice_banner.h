#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ui/notices.h"

namespace pylon {

// A notice floating at the bottom of its host window: icon, title, body and a close button on
// a rounded card tinted with the notice's accent colour. It follows the host's size.
class NoticeBanner : public QWidget {
  Q_OBJECT

 public:
  NoticeBanner(const NoticeSpec& spec, QWidget* host);

  QString title() const { return m_title->text(); }
  QString body() const { return m_body->text(); }

 Q_SIGNALS:
  // The close button was pressed or the time ran out.
  void closeRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QColor m_background;
  QLabel* m_title;
  QLabel* m_body;
  QTimer m_timer;
};

// A short confirmation: white text on a dark pill, 48 pixels above the host's bottom edge,
// fading in and out. It deletes itself when it has faded out.
class ToastPill : public QWidget {
  Q_OBJECT

 public:
  ToastPill(const QString& text, std::chrono::milliseconds duration, QWidget* host);

  QString text() const { return m_label->text(); }
  // Fades out now.
  void dismiss();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void fade(qreal to);

  QLabel* m_label;
  bool m_leaving = false;
};

}  // namespace pylon
