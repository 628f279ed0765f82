#include "util/lazy_library.h"

#include <dlfcn.h>

namespace pylon {

LazyLibrary::LazyLibrary(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // Local: the library's symbols stay out of the global scope, where they could bind in
    // place of another library's.
    if ((m_handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))) return;
  }
}

void* LazyLibrary::symbol(const char* name) const { return m_handle ? ::dlsym(m_handle, name) : nullptr; }

}  // namespace pylon
