// The floor under any Qt Widgets terminal: a bare window that paints one line of text in a
// monospace font and does nothing else. The end-to-end bench starts it like a terminal
// (`bench_qt_floor -e sh -c COMMAND`: the command runs once the first frame is painted, then
// the program exits), so its start-up time and resident size show what Qt, the X server and
// fontconfig cost before a terminal adds anything.
#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QWidget>

namespace {

class Window : public QWidget {
 public:
  explicit Window(QStringList command) : m_command(std::move(command)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("monospace"));
    font.setPixelSize(13);
    p.setFont(font);
    p.drawText(8, 20, QStringLiteral("user@host:~$ "));
    if (std::exchange(m_painted, true)) return;
    QTimer::singleShot(0, this, [this] {
      if (!m_command.isEmpty()) QProcess::execute(m_command.first(), m_command.mid(1));
      QApplication::quit();
    });
  }

 private:
  QStringList m_command;
  bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = QApplication::arguments().mid(1);
  const qsizetype e = args.indexOf(QStringLiteral("-e"));
  Window window(e >= 0 ? args.mid(e + 1) : QStringList());
  window.resize(1000, 600);
  window.show();
  return app.exec();
}
