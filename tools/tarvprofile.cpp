// tarvprofile: points a connection profile of the host at another database
// address, for installations whose head office (or station) lives at an
// address of its own, e.g. one that the installation settings name as a
// PostgreSQL server (HeadOfficeServer.ADDRESS).
//
//   tarvprofile PROFILE ADDRESS
//
// Run from the host's folder: like the host it finds its profiles in
// "Profile" beside its own executable, writes the default profiles from the
// installation settings there when there are none yet, as the host's first
// start does, and logs to the host's profile log. User, password and station
// of the profile stay as they are; no password passes through this program's
// arguments or output.
//
// Exit codes: 0 done, 1 the profile does not read or cannot be written,
// 2 usage.
#include <iostream>
#include <string>

#include "common/DebugUt.h"
#include "common/ProfilSupport.h"

namespace {

constexpr int kOk = 0, kFailed = 1, kUsage = 2;

int Repoint(const std::string& profile, const std::string& address) {
  if (!CreateProfileList()) {
    std::cerr << "tarvprofile: the profile folder cannot be read\n";
    return kFailed;
  }
  TProfileList& list = *ProfileList();
  TRecTarvProfile r;
  if (!list.ReadProfileNET2(profile, r)) {
    std::cerr << "tarvprofile: profile " << profile << " does not read (" << list.ProfileFileName(profile)
              << "); are the installation settings' passwords set?\n";
    return kFailed;
  }
  r.DBname = address;
  if (!list.WriteProfileNET2(profile, r)) {
    std::cerr << "tarvprofile: profile " << profile << " cannot be written:" << list.ErrorMsg() << "\n";
    return kFailed;
  }
  std::cerr << "tarvprofile: profile " << profile << " (" << r.DBUserName << ") now at " << address << "\n";
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]).empty() || std::string(argv[2]).empty()) {
    std::cerr << "usage: tarvprofile PROFILE ADDRESS   (run from the host's folder)\n";
    return kUsage;
  }
  DebugUtInitialization();
  int code = kFailed;
  try {
    code = Repoint(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "tarvprofile: " << e.what() << "\n";
  }
  FreeProfileList();
  DebugUtFinalization();
  return code;
}
