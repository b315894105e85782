#pragma once
// The application's settings wrapper: string settings through one registry
// view, in the call shape the station modules use. The station program
// creates GlobalReg and LocalReg (AppGlobals.h); inside the plug-ins they
// stay empty, so readers go through the ReadRegString that accepts none.
//
// Thread use: as the view's (each call holds the view's lock).
#include <memory>
#include <string>

class TRegAccess;

class TRegAccessWrapper {
 public:
  // Takes the view; a wrapper without one fails every call.
  explicit TRegAccessWrapper(std::unique_ptr<TRegAccess> view);
  ~TRegAccessWrapper();
  TRegAccessWrapper(const TRegAccessWrapper&) = delete;
  TRegAccessWrapper& operator=(const TRegAccessWrapper&) = delete;

  // Value := the string setting (upper-cased with UpCase), empty when it is
  // missing; true when the view reports no error. False on any failure.
  bool ReadRegString(const std::string& Path, const std::string& Ident, bool UpCase, std::string& Value);
  // Writes the string setting (creating missing keys); true on success.
  bool WriteRegString(const std::string& Path, const std::string& Ident, const std::string& Value);
  // The same write; callers use it after WriteRegString failed.
  bool AddRegString(const std::string& Path, const std::string& Ident, const std::string& Value);

  TRegAccess* Reg() const { return reg_.get(); }

 private:
  std::unique_ptr<TRegAccess> reg_;
};

// ReadRegString on a wrapper that may be absent: without one, false and
// Value unchanged.
bool ReadRegString(TRegAccessWrapper* wrapper, const std::string& Path, const std::string& Ident, bool UpCase,
                   std::string& Value);
