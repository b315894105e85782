/*
 * Resolves one exported function from a shared library at run time and calls it through a pointer,
 * which stays null when the constructor could not find it.
 */
#include "platform/print/BarcodeLibrary.h"

#include <dlfcn.h>

#include <cstring>

namespace tarv::print {
namespace {
// The size of the output buffer the library is handed.
constexpr int kEan13OutSize = 30;
}  // namespace

BarcodeLibrary::BarcodeLibrary(const std::string& path) {
  if (path.empty() || path.front() != '/') return;
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) return;
  ean13_ = reinterpret_cast<Ean13Func>(dlsym(handle_, "EAN13"));
}

BarcodeLibrary::~BarcodeLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::optional<std::string> BarcodeLibrary::Ean13(const std::string& digits) const {
  if (ean13_ == nullptr) return std::nullopt;
  char out[kEan13OutSize + 1] = {};
  if (ean13_(digits.c_str(), out, kEan13OutSize, 1) == 0) return std::nullopt;
  // strnlen stops at the size the library was told, so a result that fills the buffer needs no
  // terminator.
  return std::string(out, strnlen(out, kEan13OutSize));
}

}  // namespace tarv::print
