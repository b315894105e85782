// pluginhost: loads a plug-in library, shows its description, runs Start and
// exits with Start's result code. Exit code 3 means no plug-in could be run
// (bad arguments, a library that does not load, lacks the exports or hands
// out no object).
//
// Copied under the name SYNC.EXE it stands in for the sync host, which the
// plug-ins recognise by the executable's name.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "common/KeltPlugin.h"
#include "platform/win/CodePage.h"

namespace {

constexpr int kHostFailed = 3;

using RegisterFn = TPlugin* (*)();
using FreeFn = void (*)();

void Usage(std::ostream& out) {
  out << "usage: pluginhost [-h | --help] LIBRARY\n"
         "Loads the plug-in library LIBRARY, prints its version and parameters,\n"
         "runs it and exits with its result code (0 done, 1 unexpected error,\n"
         "2 failed step, 99 not connected); 3 when no plug-in could be run.\n";
}

// What an escaping exception says: class and message where we know them.
std::string Describe(const std::exception& e) {
  if (const auto* ex = dynamic_cast<const Exception*>(&e)) return ex->ClassName() + ": " + ex->Message();
  return e.what();
}

template <class Fn>
Fn Lookup(void* lib, const char* name) {
  // POSIX guarantees a data pointer from dlsym converts to a function pointer.
  return reinterpret_cast<Fn>(dlsym(lib, name));
}

// Closes the library on every way out.
class Library {
 public:
  explicit Library(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  void* get() const { return handle_; }

 private:
  void* handle_;
};

int Run(const std::string& path) {
  Library lib(path);
  if (lib.get() == nullptr) {
    const char* err = dlerror();
    std::cerr << "pluginhost: cannot load " << path << ": " << (err != nullptr ? err : "unknown error") << "\n";
    return kHostFailed;
  }
  const auto registerPlugin = Lookup<RegisterFn>(lib.get(), "KeltoRegisterPlugin");
  if (registerPlugin == nullptr) {
    std::cerr << "pluginhost: " << path << " does not export KeltoRegisterPlugin\n";
    return kHostFailed;
  }
  const auto freePlugin = Lookup<FreeFn>(lib.get(), "KeltoRegisterPluginFree");
  if (freePlugin == nullptr) {
    std::cerr << "pluginhost: " << path << " does not export KeltoRegisterPluginFree\n";
    return kHostFailed;
  }

  TPlugin* plugin = nullptr;
  try {
    plugin = registerPlugin();
  } catch (const std::exception& e) {
    std::cerr << "pluginhost: KeltoRegisterPlugin failed: " << Describe(e) << "\n";
    return kHostFailed;
  } catch (...) {
    std::cerr << "pluginhost: KeltoRegisterPlugin failed\n";
    return kHostFailed;
  }
  if (plugin == nullptr) {
    std::cerr << "pluginhost: KeltoRegisterPlugin returned no object\n";
    return kHostFailed;
  }

  std::cout << "Version: " << plugin->KeltoPluginVersion() << "\n";
  const int32_t count = plugin->GetParamCount();
  std::cout << "Parameters: " << count << "\n";
  for (int32_t i = 0; i < count; ++i) {
    std::cout << "Parameter " << i << " (type " << plugin->GetParamType(i)
              << "): " << tarv::win::Cp1250ToUtf8(plugin->GetParamName(i).str()) << "\n";
  }
  std::cout.flush();

  int32_t result;
  try {
    result = plugin->Start();
  } catch (const std::exception& e) {
    std::cerr << "pluginhost: Start raised " << Describe(e) << "\n";
    result = kPluginException;
  } catch (...) {
    std::cerr << "pluginhost: Start raised an unknown exception\n";
    result = kPluginException;
  }
  std::cout << "Result: " << result << std::endl;

  try {
    freePlugin();
  } catch (const std::exception& e) {
    std::cerr << "pluginhost: KeltoRegisterPluginFree raised " << Describe(e) << "\n";
  } catch (...) {
    std::cerr << "pluginhost: KeltoRegisterPluginFree raised an unknown exception\n";
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(std::cout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '\0') {
    Usage(std::cerr);
    return kHostFailed;
  }
  return Run(argv[1]);
}
