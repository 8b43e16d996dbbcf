// Loading the program's modules from beside the program or from its installation.
#include "platform/Modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace platform {

namespace {

// The folder of the running program, with its trailing slash.
std::string programFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

}  // namespace

void* loadModule(Module& m) {
  std::call_once(m.once, [&m] {
    const std::string dir = programFolder();
    for (const std::string& path : {dir + m.file, dir + "../lib/vevuzuz/" + m.folder + "/" + m.file}) {
      m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (m.handle) return;
      if (access(path.c_str(), F_OK) == 0) {
        const char* e = dlerror();
        m.why = e ? e : path;
        return;
      }
    }
    m.why = std::string("no se encuentra ") + m.file;
  });
  return m.handle;
}

void* moduleSymbol(Module& m, const char* name, std::string& why) {
  void* handle = loadModule(m);
  if (!handle) {
    why = m.why;
    return nullptr;
  }
  void* symbol = dlsym(handle, name);
  if (!symbol) why = std::string(m.file) + " no tiene " + name;
  return symbol;
}

}  // namespace platform
