// The program's own modules: shared objects beside the program or in its
// installation, loaded on first need so a start that needs none loads none.
#pragma once
#include <mutex>
#include <string>

namespace platform {

// One module of the program (vevuzuz-NAME.so), loaded at most once per
// process and never unloaded (its libraries may keep threads and handlers of
// their own). It lies beside the program (a build tree), or in
// ../lib/vevuzuz/FOLDER/ from it once installed (not right in lib/vevuzuz/,
// which would make the package run ldconfig).
struct Module {
  Module(const char* file, const char* folder) : file(file), folder(folder) {}
  const char* file;
  const char* folder;
  std::once_flag once;
  void* handle = nullptr;
  std::string why;  // why it could not be loaded, in Spanish
};

// Loads `m` (once; safe from any thread). Null when it can't be, m.why saying
// why: not found, or the dynamic linker's reason.
void* loadModule(Module& m);

// The entry point `name` of `m`, loading it first; null when either is
// missing, `why` then saying so.
void* moduleSymbol(Module& m, const char* name, std::string& why);

}  // namespace platform
