/*
 * Writes the pending card personalisation requests into numbered files, one request type at a
 * time, and marks the rows it took. TExportPersonalization creates a TdmPersExp and calls
 * Eksportuj, which reads the settings and the date once and then runs ExportType for each type.
 * ExportType collects lines from RecordLine, marks the rows, saves the text with its check line,
 * stores the file number and commits. The query, slExport and the settings are members shared
 * between these steps, so the exports have to run one after the other on a module.
 */
#include "station/terminal/PersExp.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "common/dmMainODAC.h"
#include "platform/vcl/controls/Forms.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileWrite.h"
#include "station/print/PLChars.h"
#include "station/terminal/TerminalSettings.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kCrcPolynomial = 0x1021;
constexpr int kDayIndexCycle = 100;
constexpr size_t kMaxLine = 255;
constexpr char kGroupSeparator = '\x1D';

// Each entry is the remainder of one byte, worked out bit by bit from the top. For i = 1 the value
// starts as 0x0100, seven shifts bring it to 0x8000, and the eighth pushes that bit out and
// applies the polynomial, so entry 1 is 0x1021.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ kCrcPolynomial) : static_cast<uint16_t>(crc << 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

TDateTime BaseDate() { return EncodeDate(2000, 1, 1); }

// The width is a minimum: shorter values get leading zeros and longer ones are not cut. 7 with
// width 3 gives "007", 1234 gives "1234".
std::string Digits(int64_t value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*lld", width, static_cast<long long>(value));
  return buf;
}

// A value as a field: code page 1250, no comma, at most maxChars
// characters (0: any).
std::string FieldText(const std::string& utf8, size_t maxChars = 0) {
  // Converting first makes every character one byte, so the cut below counts characters and cannot
  // split a UTF-8 sequence.
  std::string text = tarv::win::Utf8ToCp1250(utf8);
  // A comma would shift the fields after it; a line break, GS or any other
  // control byte would split the record or pass for the check line.
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return c == ',' || static_cast<uint8_t>(c) < 0x20 || c == '\x7F'; }, ' ');
  if (maxChars != 0 && text.size() > maxChars) text.resize(maxChars);
  return text;
}

// The reason in the message comes from errno, so errno has to hold the failure at the moment of
// the call.
void RaiseFileError(const std::string& what, const fs::path& file) {
  throw Exception(what + " " + file.string() + ": " + std::strerror(errno));
}

// Writes bytes to file through a temporary file in its folder, synced and
// renamed over it, so the file is there whole or not at all.
void SaveFileWhole(const fs::path& file, const std::string& bytes) {
  // ReplaceFile hands its error back as a return value, and it is copied to errno because
  // RaiseFileError reads it there.
  if (int err = tarv::win::ReplaceFile(file.string(), bytes, 0644)) {
    errno = err;
    RaiseFileError("Nie można zapisać pliku", file);
  }
}

}  // namespace

// ------------------------------------------------------------- check value

uint16_t PersCheckValue(std::string_view text) {
  uint16_t crc = 0;
  for (const char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ c) & 0xFF]);
  }
  return crc;
}

// The index counts from 0 on 2 January 2000 and wraps after 99. 11 January 2000 is 10 days on and
// gives " 9"; 1 January 2001 is 366 days on, and 365 mod 100 gives "65".
std::string PersDayIndex(TDateTime exportDate) {
  const int64_t days = std::llround(std::fabs(DateOf(exportDate) - BaseDate()));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2lld", static_cast<long long>((days - 1) % kDayIndexCycle));
  return buf;
}

// The day index goes into the check value but not into the returned line, so the same text
// exported on another day normally gets a different value.
std::string PersCheckLine(std::string_view text, TDateTime exportDate) {
  std::string checked(text);
  checked += PersDayIndex(exportDate);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(PersCheckValue(checked)));
  return std::string(1, kGroupSeparator) + hex;
}

// ------------------------------------------------------------------ module

TdmPersExp::TdmPersExp(TComponent* owner) : TDataModule(owner) {
  // Without the main data module the session stays null, and ExportType raises before it touches
  // the database.
  TOraSession* session = dmMainODAC != nullptr ? dmMainODAC->OraSession : nullptr;

  // Each row's identifier comes along so that exactly the rows read are
  // marked, not one added meanwhile.
  squGetPersData = new TOraQuery(this);
  squGetPersData->SetName("squGetPersData");
  squGetPersData->Session = session;
  squGetPersData->SQL =
      "select p.rowid as PersRowID, p.* from PersVJQ p where typ = :typ and Exported is null order by data";
  squGetPersData->ParamByName("typ")->SetAsString("P");

  OraSQL = new TOraSQL(this);
  OraSQL->SetName("OraSQL");
  OraSQL->Session = session;
  OraSQL->AutoCommit = true;
  // The second condition makes the update hit no row when the request was marked meanwhile;
  // ExportType detects that through RowsAffected.
  OraSQL->SQL = "update persvjq set Exported = 1 where rowid = :PersRowID and Exported is null";
}

// Formats the row the query stands on without moving it, so the caller advances the cursor.
std::string TdmPersExp::RecordLine() const {
  auto text = [this](const char* name, size_t maxChars = 0) {
    return FieldText(squGetPersData->FieldByName(name)->AsString(), maxChars);
  };
  TField* born = squGetPersData->FieldByName("DataUr");
  TField* faulty = squGetPersData->FieldByName("BladZapisu");
  // A field's place in this array is its place in the record, so the empty entries must stay:
  // dropping one would move every later field to the left.
  const std::string fields[22] = {
      text("NrKarty", 16),
      Digits(NrStacji, 4),
      text("Tytul", 8),
      text("Imie", 23),
      text("Nazwisko", 23),
      text("Plec", 1),
      born->IsNull() ? std::string() : FormatDateTime("ddmmyyyy", born->AsDateTime()),
      {},
      text("UlicaNumer", 23),
      text("KodPoczt", 6),
      {},
      text("Miejscowosc", 23),
      "1",
      {},
      text("NrTelefonu"),
      text("NrTelKom"),
      {},
      {},
      {},
      {},
      text("NIP"),
      !faulty->IsNull() && faulty->AsLargeInt() == 1 ? "1" : "",
  };
  std::string line = fields[0];
  for (size_t i = 1; i < std::size(fields); ++i) line += ',' + fields[i];
  if (line.size() > kMaxLine) line.resize(kMaxLine);
  // The conversion comes last because FieldText delivers code page 1250 and the length limit is
  // applied to those bytes.
  return ConvertPLString(line, Windows, Lattin);
}

bool TdmPersExp::ExportType(const std::string& typ, char letter, char typeDigit, int32_t fileNumber) {
  TOraSession* session = squGetPersData->Session;
  if (session == nullptr) throw Exception("TdmPersExp: brak sesji bazy stacji");
  if (dmMainODAC != nullptr && dmMainODAC->OraSession == session) {
    dmMainODAC->RestartTransaction();
  } else {
    session->StartTransaction();
  }
  // The name is appended without a separator, so ExportDir must already end in one. Station 12,
  // letter A and number 7 give "0012A007.VJQ".
  const fs::path file = ExportDir + Digits(NrStacji, 4) + letter + Digits(fileNumber, 3) + ".VJQ";
  bool saved = false;
  try {
    slExport.clear();
    std::vector<OraValue> rows;
    squGetPersData->ParamByName("typ")->SetAsString(typ);
    squGetPersData->Open();
    while (!squGetPersData->Eof()) {
      slExport.push_back(RecordLine());
      // The identifiers are kept in memory so that the query can be closed before the updates run.
      rows.push_back(squGetPersData->FieldByName("PersRowID")->Value());
      squGetPersData->Next();
    }
    squGetPersData->Close();
    if (OnRequestsRead) OnRequestsRead();
    // With nothing to export the commit merely ends the transaction. The counter is not written,
    // so the next run uses the same number.
    if (slExport.empty()) {
      session->Commit();
      return false;
    }

    // The line count includes this header but not the check line: two requests give 3. It is
    // computed before the insert changes the size.
    slExport.insert(slExport.begin(), "CF," + Digits(fileNumber, 6) + "," + std::to_string(slExport.size() + 1) +
                                          "," + typeDigit + "," + FormatDateTime("ddmmyyyy", DataExp));
    std::string text;
    for (const std::string& line : slExport) text += line + "\r\n";

    // Marking precedes saving, so a request lost to another export stops the run before any file
    // is written.
    for (const OraValue& row : rows) {
      OraSQL->ParamByName("PersRowID")->SetValue(row);
      OraSQL->Execute();
      // Marked by another export since the read: it is in that one's file.
      if (OraSQL->RowsAffected() != 1) throw Exception("Zgłoszenie personalizacji zostało już wyeksportowane");
    }
    SaveFileWhole(file, text + PersCheckLine(text, DataExp));
    // From here on the file belongs to this run. Numbers repeat after 1000 files, so a failure
    // before this point must not delete an older file of the same name.
    saved = true;
    const std::string counter = letter == 'A' ? "NrPersVJQA" : "NrPersVJQC";
    if (!AppGlobalRegAccess->WriteInteger("FlotaPSK", counter, fileNumber)) {
      throw Exception("Nie można zapisać ustawienia FlotaPSK\\" + counter);
    }
    session->Commit();
    return true;
  } catch (...) {
    // The error may have come in the middle of reading, with the query still open.
    squGetPersData->Close();
    if (saved) {
      // The error_code form does not throw on a failed removal, so the rollback is still reached
      // and the original error is the one passed on.
      std::error_code ec;
      fs::remove(file, ec);
    }
    session->Rollback();
    throw;
  }
}

void TdmPersExp::Eksportuj() {
  if (AppGlobalRegAccess == nullptr) throw Exception("TdmPersExp: brak dostępu do ustawień");
  ExportDir = FolderSetting(AppGlobalRegAccess->ReadString("SAP", "SAPDir", ""));
  // An empty folder would put the files into the current folder while their
  // requests are marked as exported.
  if (ExportDir.empty()) throw Exception("TdmPersExp: brak folderu eksportu SAP\\SAPDir");
  NrStacji = NumberOrZero(AppGlobalRegAccess->ReadString("SAP", "NrStacji", "0"));
  // Keeps the number within 0 to 999, the three digits of the file name: 999 is followed by 0, and
  // a stored -5 gives 996. The sum is done in 64 bits so that the largest stored value cannot
  // overflow.
  auto next = [](int32_t stored) { return static_cast<int32_t>(((static_cast<int64_t>(stored) + 1) % 1000 + 1000) % 1000); };
  NrPlikuA = next(AppGlobalRegAccess->ReadInteger("FlotaPSK", "NrPersVJQA", 0));
  NrPlikuC = next(AppGlobalRegAccess->ReadInteger("FlotaPSK", "NrPersVJQC", 0));
  // Taken once, so the headers and check lines of both files carry the same date even if midnight
  // passes during the export.
  DataExp = Date();

  // Each call has its own transaction. An error in the first keeps the second from running; an
  // error in the second leaves the first file and its marks in place.
  ExportType("P", 'A', '1', NrPlikuA);
  ExportType("R", 'C', '3', NrPlikuC);
}

// -------------------------------------------------------------- COM object

void TExportPersonalization::DayReportExport() {
  ComponentPtr<TdmPersExp> module(Create<TdmPersExp>(Application()));
  module->Eksportuj();
}

namespace {

// The function-local static is built at first use, so registration does not depend on the
// initialisation order of other units.
std::unique_ptr<TComObjectFactory>& ExportFactory() {
  static std::unique_ptr<TComObjectFactory> factory;
  return factory;
}

}  // namespace

void PersExpInitialization() {
  ExportFactory() = std::make_unique<TComObjectFactory>(
      "ExportPersonalization", kExportPersonalizationClassID, "", ciInternal, tmApartment,
      [] { return std::make_unique<TExportPersonalization>(); });
}

// Destroys the held factory; without an earlier registration there is nothing to release.
void PersExpFinalization() { ExportFactory().reset(); }
