// A shared library opened when a feature first needs it instead of being linked to the
// program: every library linked is loaded and relocated at each start (milliseconds, and
// megabytes of mapped pages), also when the feature is never used in that run.
//
//   static const LazyLibrary crypto({"libcrypto.so.3"});
//   decltype(&EVP_MD_CTX_new) newContext = nullptr;
//   if (!crypto.bind("EVP_MD_CTX_new", newContext)) ...   // declared from the library's header
#pragma once

#include <initializer_list>

namespace pylon {

class LazyLibrary {
 public:
  // Opens the first of `names` that loads (searched as the dynamic loader searches); the
  // library stays open for the life of the process.
  explicit LazyLibrary(std::initializer_list<const char*> names);
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  bool loaded() const { return m_handle != nullptr; }

  // Points `function` at the library's symbol `name`; false (and null) when the library did not
  // load or has no such symbol.
  template <typename Function>
  bool bind(const char* name, Function& function) const {
    function = reinterpret_cast<Function>(symbol(name));
    return function != nullptr;
  }

 private:
  void* symbol(const char* name) const;

  void* m_handle = nullptr;
};

}  // namespace pylon
