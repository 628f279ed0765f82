#include "platform/pty_reader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace pylon {

namespace {
// One read takes what the kernel has (a few kilobytes from a pseudo-terminal); the store keeps
// chunks of this size so take() rarely has to split one.
constexpr qsizetype kChunk = 64 * 1024;
}  // namespace

PtyReader::PtyReader(int fd, std::function<void()> onReady) : m_fd(fd), m_onReady(std::move(onReady)) {
  int fds[2];
  if (::pipe(fds) == 0) {
    for (int f : fds) {
      ::fcntl(f, F_SETFD, FD_CLOEXEC);
      ::fcntl(f, F_SETFL, ::fcntl(f, F_GETFL) | O_NONBLOCK);
    }
    m_wakeFd = fds[0];
    m_wakeWriteFd = fds[1];
  }
}

PtyReader::~PtyReader() {
  stop();
  if (m_wakeFd >= 0) ::close(m_wakeFd);
  if (m_wakeWriteFd >= 0) ::close(m_wakeWriteFd);
}

void PtyReader::start() {
  if (m_thread.joinable() || m_wakeFd < 0) return;
  {
    std::lock_guard lock(m_mutex);
    m_stop = false;
  }
  m_thread = std::thread([this] { run(); });
}

void PtyReader::stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_taken.notify_all();
  const char byte = 1;
  ssize_t ignored = ::write(m_wakeWriteFd, &byte, 1);
  (void)ignored;
  m_thread.join();
  char buffer[64];
  while (::read(m_wakeFd, buffer, sizeof buffer) > 0) {
  }
}

QByteArray PtyReader::take(qsizetype limit) {
  QByteArray out;
  {
    std::lock_guard lock(m_mutex);
    while (!m_chunks.empty() && out.size() < limit) {
      QByteArray& front = m_chunks.front();
      const qsizetype room = limit - out.size();
      if (front.size() <= room) {
        if (out.isEmpty()) {
          out = std::move(front);
        } else {
          out.append(front);
        }
        m_chunks.pop_front();
      } else {
        out.append(front.constData(), room);
        front.remove(0, room);
      }
    }
    m_pending -= out.size();
  }
  if (!out.isEmpty()) m_taken.notify_all();
  return out;
}

qsizetype PtyReader::pending() const {
  std::lock_guard lock(m_mutex);
  return m_pending;
}

bool PtyReader::gone() const {
  std::lock_guard lock(m_mutex);
  return m_gone;
}

// Waits until the terminal has something to read (or has gone); false when stop() asked.
bool PtyReader::waitReadable() {
  pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
  for (;;) {
    const int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (fds[1].revents) return false;
    return true;
  }
}

void PtyReader::store(const char* data, qsizetype size) {
  bool wasEmpty = false;
  {
    std::unique_lock lock(m_mutex);
    wasEmpty = m_pending == 0;
    if (m_chunks.empty() || m_chunks.back().size() + size > kChunk) {
      m_chunks.emplace_back();
      m_chunks.back().reserve(kChunk);
    }
    m_chunks.back().append(data, size);
    m_pending += size;
  }
  if (wasEmpty) m_onReady();
  // Past the backlog the program has to wait for the window, not the other way round.
  std::unique_lock lock(m_mutex);
  m_taken.wait(lock, [this] { return m_stop || m_pending < kBacklog; });
}

void PtyReader::run() {
  char buffer[kChunk];
  for (;;) {
    {
      std::lock_guard lock(m_mutex);
      if (m_stop) return;
    }
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n > 0) {
      store(buffer, qsizetype(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitReadable()) return;
      continue;
    }
    // EIO (or end of file on some systems): every slave side is closed.
    {
      std::lock_guard lock(m_mutex);
      m_gone = true;
    }
    m_onReady();
    return;
  }
}

}  // namespace pylon
