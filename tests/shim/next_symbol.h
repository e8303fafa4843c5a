// What a preloaded library calls through to: the next definition of a function after its own,
// the C library's.
#pragma once

#include <dlfcn.h>

namespace {

template <typename Function>
Function* Next(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace
