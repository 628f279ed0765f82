#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "util/result.h"

namespace pylon {

// The system-wide hotkey: Alt + the meta key (Super, Windows, Command) + the key left of 1 on a
// US layout, named by its position so it is the same key on every layout.
struct GlobalHotkey {
  QString id;  // random (UUID v4), fresh each time one is built
  bool alt = true;
  bool meta = true;
  QString physicalKey = QStringLiteral("Backquote");
};

// How the desktop registers a system-wide key. Register may wait on the desktop (a portal asks
// the user); an error carries the reason as data "cause".
class HotkeyBackend {
 public:
  virtual ~HotkeyBackend() = default;
  virtual QCoro::Task<Result> registerHotkey(GlobalHotkey hotkey, std::function<void()> onDown) = 0;
  virtual Result unregisterHotkey(const GlobalHotkey& hotkey) = 0;
  virtual Result unregisterAll() = 0;
};

// Shows or hides the window from anywhere with one key.
class HotkeyService {
 public:
  using BackendFactory = std::function<std::unique_ptr<HotkeyBackend>()>;
  // Set by the test runner: the hotkey is then never registered (tests must not take a key
  // of the desktop they run on).
  static constexpr const char* kTestHarnessVariable = "PYLON_TEST_HARNESS";

  explicit HotkeyService(std::unique_ptr<HotkeyBackend> backend);
  ~HotkeyService();

  static HotkeyService& instance();
  static void useBackend(BackendFactory factory);
  // Turns the service off and lets go of the desktop facility and the window's actions; for
  // the end of the program, while the application object (which both live on) still exists.
  void shutdown();

  static GlobalHotkey defaultHotkey();

  QCoro::Task<Result> enable(std::function<void()> onToggle);
  void disable();
  void onHotkeyDown();

  const std::optional<GlobalHotkey>& hotKey() const { return m_hotKey; }

 private:
  std::unique_ptr<HotkeyBackend> m_backend;
  std::function<void()> m_onToggle;
  std::optional<GlobalHotkey> m_hotKey;
};

}  // namespace pylon
