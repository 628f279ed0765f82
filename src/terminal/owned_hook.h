// A callback slot with one owner at a time.
//
// Whoever installs a hook removes only its own: when a second view takes over a terminal (a
// pane rebuilt for the same session) and the first view is torn down afterwards, the first
// view's clear() leaves the second view's hook in place.
//
//   hook.set(this, [this] { repaint(); });
//   if (hook) hook();
//   hook.clear(this);   // no effect once another owner has set it
#pragma once

#include <functional>
#include <utility>

namespace pylon::vt {

template <class Signature>
class OwnedHook;

template <class R, class... Args>
class OwnedHook<R(Args...)> {
 public:
  void set(const void* owner, std::function<R(Args...)> fn) {
    m_owner = owner;
    m_fn = std::move(fn);
  }
  void clear(const void* owner) {
    if (m_owner != owner) return;
    m_owner = nullptr;
    m_fn = nullptr;
  }
  const void* owner() const { return m_owner; }
  explicit operator bool() const { return static_cast<bool>(m_fn); }
  R operator()(Args... args) const { return m_fn(std::forward<Args>(args)...); }

 private:
  const void* m_owner = nullptr;
  std::function<R(Args...)> m_fn;
};

}  // namespace pylon::vt
