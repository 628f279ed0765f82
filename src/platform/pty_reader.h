#pragma once

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pylon {

// Reads a pseudo-terminal's master side on a thread of its own, so a program that floods
// output never waits for the window to paint and a paint never waits for the kernel.
//
// The thread only reads and stores; the owner's thread takes what was read with take(), in
// order. `onReady` runs on the reading thread when the store goes from empty to not empty (the
// owner posts itself a call from there), and once more when the terminal has gone. The store
// is bounded: at kBacklog bytes the thread stops reading until the owner has taken some, so a
// flood fills the kernel's buffer and the program blocks on its writes, as it would with any
// slow reader.
//
//   PtyReader reader(fd, [] { /* post a call to the owner's thread */ });
//   reader.start();
//   QByteArray bytes = reader.take(256 * 1024);   // on the owner's thread
//   reader.stop();                                // before the descriptor is closed
class PtyReader {
 public:
  static constexpr qsizetype kBacklog = 4 * 1024 * 1024;

  PtyReader(int fd, std::function<void()> onReady);
  ~PtyReader();
  PtyReader(const PtyReader&) = delete;
  PtyReader& operator=(const PtyReader&) = delete;

  void start();
  // Ends the thread and waits for it; what was already read stays for take().
  void stop();
  bool running() const { return m_thread.joinable(); }

  // Up to `limit` bytes of what was read, oldest first; empty when nothing is waiting.
  QByteArray take(qsizetype limit);
  qsizetype pending() const;
  // True once a read said the terminal has gone (every slave side closed).
  bool gone() const;

 private:
  void run();
  bool waitReadable();
  void store(const char* data, qsizetype size);

  const int m_fd;
  int m_wakeFd = -1;  // an eventfd (or a pipe's read end) that interrupts the wait for stop()
  int m_wakeWriteFd = -1;
  std::function<void()> m_onReady;
  std::thread m_thread;

  mutable std::mutex m_mutex;
  std::condition_variable m_taken;
  std::deque<QByteArray> m_chunks;
  qsizetype m_pending = 0;
  bool m_stop = false;
  bool m_gone = false;
};

}  // namespace pylon
