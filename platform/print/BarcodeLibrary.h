#pragma once
// The optional outside library that turns a digit string into the text an
// EAN-13 bar-code font draws ("EAN13" export). It is loaded only from an
// absolute path the installation configures; a bare or relative name is
// refused, so no library is picked up from the search path or the working
// folder.
// Thread use: one object per thread.
#include <optional>
#include <string>

namespace tarv::print {

class BarcodeLibrary {
 public:
  // Loads path. Loaded() is false when path is empty or not absolute, the
  // library does not load, or it lacks the "EAN13" export.
  explicit BarcodeLibrary(const std::string& path);
  ~BarcodeLibrary();
  BarcodeLibrary(const BarcodeLibrary&) = delete;
  BarcodeLibrary& operator=(const BarcodeLibrary&) = delete;

  bool Loaded() const { return ean13_ != nullptr; }
  // The library's text for digits; nullopt when not loaded or when the
  // library reports failure (result 0).
  std::optional<std::string> Ean13(const std::string& digits) const;

 private:
  using Ean13Func = int (*)(const char* text, char* out, int outSize, int option);
  void* handle_ = nullptr;
  Ean13Func ean13_ = nullptr;
};

}  // namespace tarv::print
