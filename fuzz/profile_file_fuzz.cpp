// Profile files (".TarvProfil") are written by the station's other programs
// and can be damaged: any content must read without a crash, give the
// documented result, and never leave a record that breaks a connect string.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/ProfilSupport.h"
#include "platform/win/ExePath.h"

namespace {

struct Folder {
  std::string profileFile;
  TProfileList* list = nullptr;
};

Folder& TheFolder() {
  static Folder f = [] {
    // scripts/fuzz.sh points TMPDIR at a folder it removes afterwards.
    const char* tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarv-fuzz-XXXXXX";
    if (!mkdtemp(dir.data())) abort();
    // Logs off: the registry names a log folder here and switches it off.
    const std::string registry = dir + "/registry.reg";
    FILE* r = std::fopen(registry.c_str(), "wb");
    if (!r) abort();
    std::fprintf(r, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Kelto\\Log]\n\"Log\"=\"%s/log/\"\n"
                    "\"ZapisLogow\"=dword:00000000\n", dir.c_str());
    std::fclose(r);
    setenv("TARV_REGISTRY", registry.c_str(), 1);
    setenv("TARV_CONFIG", (dir + "/tarv.conf").c_str(), 1);
    tarv::win::SetHostExePathForTest(dir + "/host");
    Folder out;
    out.list = new TProfileList();  // lives for the whole run
    out.profileFile = out.list->DomyslnyKatalogProfili + "Fuzz.TarvProfil";
    return out;
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Folder& f = TheFolder();
  FILE* file = std::fopen(f.profileFile.c_str(), "wb");
  if (!file) abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  TProfileList& list = *f.list;
  list.SetErrorMsg("");
  TRecTarvProfile r;
  const bool ok = list.ReadProfileNET2("Fuzz", r);
  if (ok && (r.DBUserName.empty() || r.DBPassword.empty())) abort();  // a profile that reads has both
  for (auto style : {issNo, issYes, issNoWithoutDatabaseName}) {
    const std::string connect = list.GetConnectionStr("Fuzz", style);
    if (connect.find('/') == std::string::npos || connect.find('@') == std::string::npos) abort();
  }
  list.GetpropertyNET("Fuzz");
  list.GetWorkstationName("Fuzz");
  return 0;
}
