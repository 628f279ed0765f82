#include "platform/font_warmup.h"

#include <thread>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace pylon {

namespace {
std::thread& warmupThread() {
  static std::thread thread;
  return thread;
}

#if defined(__linux__)
// Qt's font database on Linux sits on fontconfig, which the program already has loaded through
// Qt: the call goes through the library in place, so nothing new is linked or loaded.
void initFontconfig() {
  void* library = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return;
  using InitFn = int (*)();
  if (auto init = reinterpret_cast<InitFn>(::dlsym(library, "FcInit"))) init();
  ::dlclose(library);
}
#endif
}  // namespace

void FontWarmup::start() {
#if defined(__linux__)
  if (!warmupThread().joinable()) warmupThread() = std::thread(initFontconfig);
#endif
}

void FontWarmup::finish() {
  if (warmupThread().joinable()) warmupThread().join();
}

}  // namespace pylon
