// The card programme's four import files come from the head office over
// the network and land in the station's import folder: any bytes. Each must
// load whole or not at all: afterwards its table holds either nothing (the
// table was empty and the stored version is unchanged) or every record the
// file holds, with the file's version stored.
//
// Input: one byte choosing the file (group products, products, fleet groups,
// bank table), then the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "common/RegAccessWrapper.h"
#include "common/dmMainODAC.h"
#include "fuzz/FuzzStation.h"
#include "platform/vcl/SysUtils.h"
#include "station/terminal/EFTPOS.h"

namespace {

struct Kind {
  const char* file;
  const char* table;
};
constexpr Kind kKinds[] = {
    {"12340009.pgs", "GrProdVJQ"},
    {"prod0009.pds", "ProdVJQ"},
    {"fltconf1.kvr", "GrupFlot"},
    {"bank0009.kvr", "BankVJQ"},
};

// The lines as the import reads them: split at LF, the last one only when
// it is not empty.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// The records a file holds when it loads.
int64_t Records(size_t kind, const std::string& bytes) {
  const std::vector<std::string> lines = Lines(bytes);
  switch (kind) {
    case 0: {
      if (bytes.size() < 7) return 0;
      const std::string count = Trim(bytes.substr(4, 3));
      return std::strtoll(count.c_str(), nullptr, 10);
    }
    case 1:
      return static_cast<int64_t>(lines.size());
    case 2:
      return static_cast<int64_t>(lines.size()) - 1;
    default: {
      int64_t n = 0;
      for (size_t i = 1; i + 1 < lines.size(); ++i)
        if (!lines[i].empty() && lines[i][0] == '1') ++n;
      return n;
    }
  }
}

std::string Global(const char* ident) {
  std::string v;
  GlobalReg->ReadRegString("FlotaPSK", ident, false, v);
  return v;
}

}  // namespace

// The station is built before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarv::fuzz::Station();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t kind = data[0] % 4;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  tarv::fuzz::FuzzStation& station = tarv::fuzz::Station();
  tarv::fuzz::EmptyFolder(station.importDir);
  tarv::fuzz::EmptyFolder(station.archiveDir);
  for (const Kind& k : kKinds) tarv::fuzz::Exec(std::string("delete from ") + k.table);
  GlobalReg->WriteRegString("FlotaPSK", "verGrProd", "5");
  GlobalReg->WriteRegString("FlotaPSK", "verProdGr", "5");
  AppGlobalRegAccess->WriteInteger("FlotaPSK\\BankVJQ", "ver", 5);
  dmMainODAC->OraSession->Commit();

  const std::filesystem::path file = station.importDir / kKinds[kind].file;
  std::ofstream(file, std::ios::binary) << bytes;
  {
    ComponentPtr<TdmEFTPOS> module(Create<TdmEFTPOS>(nullptr));
    module->ReadImportSettings();
    try {
      switch (kind) {
        case 0: module->ImportGrProd(file); break;
        case 1: module->ImportProd(file); break;
        case 2: module->ImportGrupFlot(file); break;
        default: module->ImportBank(file); break;
      }
    } catch (const std::exception&) {
      // Refused with its error: nothing may have been loaded.
    }
  }

  bool loaded;
  switch (kind) {
    case 0: loaded = Global("verGrProd") != "5"; break;
    case 1: loaded = Global("verProdGr") != "5"; break;
    case 2: loaded = std::filesystem::exists(station.archiveDir / kKinds[kind].file); break;
    default: loaded = AppGlobalRegAccess->ReadInteger("FlotaPSK\\BankVJQ", "ver", 0) != 5; break;
  }
  const int64_t rows = tarv::fuzz::Count(std::string("select count(*) from ") + kKinds[kind].table);
  if (!loaded && rows != 0) abort();
  if (loaded && rows != Records(kind, bytes)) abort();
  return 0;
}
