/*
 * Forwards string settings to one owned registry view and turns a missing view or a thrown
 * exception into a plain false, so callers need no try block.
 */
#include "common/RegAccessWrapper.h"

#include <utility>

#include "common/RegAccess.h"

TRegAccessWrapper::TRegAccessWrapper(std::unique_ptr<TRegAccess> view) : reg_(std::move(view)) {}

// Defined here because unique_ptr needs the complete TRegAccess type to delete the view.
TRegAccessWrapper::~TRegAccessWrapper() = default;

bool TRegAccessWrapper::ReadRegString(const std::string& Path, const std::string& Ident, bool UpCase,
                                      std::string& Value) {
  try {
    if (!reg_) return false;
    // Value is assigned before the error code is checked, so it may have changed even when the
    // result is false.
    Value = reg_->ReadStringEx(Path, Ident, std::string(), UpCase);
    return reg_->RegError == 0;
  } catch (...) {
    return false;
  }
}

bool TRegAccessWrapper::WriteRegString(const std::string& Path, const std::string& Ident, const std::string& Value) {
  try {
    return reg_ && reg_->WriteString(Path, Ident, Value);
  } catch (...) {
    return false;
  }
}

bool TRegAccessWrapper::AddRegString(const std::string& Path, const std::string& Ident, const std::string& Value) {
  return WriteRegString(Path, Ident, Value);
}

bool ReadRegString(TRegAccessWrapper* wrapper, const std::string& Path, const std::string& Ident, bool UpCase,
                   std::string& Value) {
  return wrapper != nullptr && wrapper->ReadRegString(Path, Ident, UpCase, Value);
}
