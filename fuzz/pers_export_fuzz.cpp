// Personalisation requests are typed in by cashiers and card holders: any
// text. Whatever the values, the export file must keep its structure: a
// header that counts the lines, one line of 22 fields per request (fewer
// only when the line was cut at 255 characters), every line ended by CR LF,
// and one check line that covers all of it.
//
// Input: the values of up to three requests' text fields, in code page 1250,
// separated by byte 255; byte 254 starts the next request.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/dmMainODAC.h"
#include "fuzz/FuzzStation.h"
#include "platform/ora/OraSQL.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "station/terminal/PersExp.h"

namespace {

constexpr const char* kFields[] = {"NrKarty",     "Tytul",      "Imie",     "Nazwisko", "Plec", "UlicaNumer",
                                   "KodPoczt",    "Miejscowosc", "NrTelefonu", "NrTelKom", "NIP"};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find(separator, at);
    parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return parts;
    at = end + 1;
  }
}

// Adds one request; false when the database refuses its values.
bool AddRequest(const std::vector<std::string>& values) {
  std::string columns = "Typ, Data";
  std::string params = ":Typ, :Data";
  for (const char* f : kFields) {
    columns += std::string(", ") + f;
    params += std::string(", :") + f;
  }
  auto sql = CreateOwnerless<TOraSQL>();
  sql->Session = dmMainODAC->OraSession;
  sql->SQL = "insert into PersVJQ (" + columns + ") values (" + params + ")";
  sql->ParamByName("Typ")->SetAsString("P");
  sql->ParamByName("Data")->SetAsDateTime(EncodeDateTime(2025, 3, 9, 8, 0, 0, 0));
  for (size_t i = 0; i < std::size(kFields); ++i) {
    sql->ParamByName(kFields[i])->SetAsString(i < values.size() ? tarv::win::Cp1250ToUtf8(values[i]) : "");
  }
  try {
    sql->Execute();
    dmMainODAC->OraSession->Commit();
    return true;
  } catch (const std::exception&) {
    dmMainODAC->OraSession->Rollback();
    return false;
  }
}

std::vector<std::string> Files(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().string());
  return names;
}

}  // namespace

// The station is built before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarv::fuzz::Station();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarv::fuzz::FuzzStation& station = tarv::fuzz::Station();
  tarv::fuzz::EmptyFolder(station.exportDir);
  tarv::fuzz::Exec("delete from PersVJQ");

  const std::vector<std::string> requests = Split(std::string(reinterpret_cast<const char*>(data), size), '\xFE');
  int64_t added = 0;
  for (size_t r = 0; r < requests.size() && r < 3; ++r) added += AddRequest(Split(requests[r], '\xFF')) ? 1 : 0;
  if (added == 0) return 0;

  try {
    ComponentPtr<TdmPersExp> module(Create<TdmPersExp>(nullptr));
    module->Eksportuj();
  } catch (const std::exception&) {
    // Refused: no file, nothing marked.
    if (!Files(station.exportDir).empty()) abort();
    if (tarv::fuzz::Count("select count(*) from PersVJQ where Exported is null") != added) abort();
    return 0;
  }
  if (tarv::fuzz::Count("select count(*) from PersVJQ where Exported is null") != 0) abort();
  const std::vector<std::string> files = Files(station.exportDir);
  if (files.size() != 1) abort();
  const std::string file = tarv::fuzz::ReadAll(files[0]);

  // One check line, at the end, over everything before it.
  const size_t check = file.find('\x1D');
  if (check == std::string::npos || file.find('\x1D', check + 1) != std::string::npos) abort();
  const std::string text = file.substr(0, check);
  if (file.substr(check) != PersCheckLine(text, EncodeDate(2025, 3, 10))) abort();

  // Lines ended by CR LF, with no other CR or LF.
  std::vector<std::string> lines = Split(text, '\n');
  if (lines.back() != "") abort();
  lines.pop_back();
  for (std::string& line : lines) {
    if (line.empty() || line.back() != '\r') abort();
    line.pop_back();
    if (line.find('\r') != std::string::npos) abort();
  }
  if (static_cast<int64_t>(lines.size()) != added + 1) abort();
  const std::vector<std::string> header = Split(lines[0], ',');
  if (header.size() != 5 || header[0] != "CF" || header[2] != std::to_string(lines.size())) abort();
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t commas = static_cast<size_t>(std::count(lines[i].begin(), lines[i].end(), ','));
    if (lines[i].size() > 255) abort();
    if (lines[i].size() < 255 ? commas != 21 : commas > 21) abort();
  }
  return 0;
}
