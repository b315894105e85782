/*
 * Loads table files from an import folder into the Oracle database when a user logs in.
 * UserLoginAfter reads the settings, then ImportFiles picks at most one file of each of four kinds
 * and hands it to its importer. The importers let LoadTable empty and refill one table in a single
 * transaction, and pass it a callback that commits. Newly loaded group products also go to the
 * payment terminal. Stored version numbers keep old files out for three of the kinds; fleet groups
 * go by an activation date. EFTPOSInitialization registers the login class and EFTPOSFinalization
 * undoes it.
 */
#include "station/terminal/EFTPOS.h"

#include <fnmatch.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "common/AppGlobals.h"
#include "common/DebugUt.h"
#include "common/RegAccess.h"
#include "common/RegAccessWrapper.h"
#include "common/dmMainODAC.h"
#include "platform/vcl/controls/Forms.h"
#include "platform/win/Clock.h"
#include "platform/vcl/Utf8.h"
#include "platform/win/CodePage.h"
#include "station/terminal/TerminalSettings.h"
#include "station/terminal/dlgEFTPOS.h"

namespace fs = std::filesystem;

// Login imports do nothing while this is null.
TdmEFTPOS* dmEFTPOS = nullptr;
// Null means there is no terminal to update; the database import still runs.
IEFTPOSTerminal* EFTPOSTerminal = nullptr;

namespace {

// A whole number or nothing.
std::optional<int64_t> WholeNumber(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  for (size_t j = i; j < t.size(); ++j) {
    if (t[j] < '0' || t[j] > '9') return std::nullopt;
  }
  // Eighteen digits always fit in int64_t, so std::stoll cannot overflow. Leading zeros count
  // towards the limit.
  if (t.size() - i > 18) return std::nullopt;
  return std::stoll(t);
}

std::string ReadGlobal(const std::string& path, const std::string& ident, bool upCase = false) {
  std::string value;
  ReadRegString(GlobalReg, path, ident, upCase, value);
  return value;
}

std::string ReadLocal(const std::string& path, const std::string& ident, bool upCase = false) {
  std::string value;
  ReadRegString(LocalReg, path, ident, upCase, value);
  return value;
}

void WriteGlobalString(TRegAccessWrapper* reg, const std::string& path, const std::string& ident,
                       const std::string& value) {
  if (reg == nullptr) return;
  // Writing comes first; the value is added when the write reports failure.
  if (!reg->WriteRegString(path, ident, value)) reg->AddRegString(path, ident, value);
}

// The first file in dir whose name matches pattern (letter case ignored,
// names in sorted order so the choice does not depend on the file system).
std::optional<fs::path> FirstMatch(const std::string& dir, const char* pattern) {
  std::vector<fs::path> found;
  std::error_code ec;
  // With the error code a folder that cannot be opened gives an empty walk, and so no match,
  // instead of an exception.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && fnmatch(pattern, name.c_str(), FNM_CASEFOLD) == 0) found.push_back(entry.path());
  }
  if (found.empty()) return std::nullopt;
  return *std::min_element(found.begin(), found.end());
}

// The file's bytes; raises when it cannot be read.
std::string ReadFileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Exception("Nie można otworzyć pliku " + file.string());
  std::ostringstream out;
  out << in.rdbuf();
  // An empty file passes this test and gives an empty string: inserting nothing sets the fail bit
  // of out, not the bad bit of in.
  if (in.bad()) throw Exception("Błąd odczytu pliku " + file.string());
  return out.str();
}

// The file's lines as UTF-8, without their line ends.
std::vector<std::string> ReadLines(const fs::path& file) {
  const std::string text = tarv::win::Cp1250ToUtf8(ReadFileBytes(file));
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // The stream splits at the line feed, so files with CR LF ends still carry the CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// With maxFields set, the last field takes the rest of the line, separators included: "1;2;3" with
// a limit of 2 gives "1" and "2;3". An empty line gives one empty field.
std::vector<std::string> SplitFields(const std::string& line, char sep, size_t maxFields = 0) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    if (maxFields != 0 && fields.size() + 1 == maxFields) {
      fields.push_back(line.substr(start));
      return fields;
    }
    const size_t at = line.find(sep, start);
    if (at == std::string::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, at - start));
    start = at + 1;
  }
}

// "DDMMYYYY" or "YYYYMMDD" to a date; raises on anything else.
TDateTime ParseDate(const std::string& text, bool dayFirst) {
  const std::string t = Trim(text);
  auto num = [&](size_t at, size_t len) -> int {
    if (t.size() != 8) return -1;
    for (size_t i = at; i < at + len; ++i) {
      if (t[i] < '0' || t[i] > '9') return -1;
    }
    return std::stoi(t.substr(at, len));
  };
  // Read day first, "31122024" gives year 2024, month 12 and day 31. A part that is not all
  // digits, or a text that is not eight characters long, comes back as -1 and raises below.
  const int y = dayFirst ? num(4, 4) : num(0, 4);
  const int m = dayFirst ? num(2, 2) : num(4, 2);
  const int d = dayFirst ? num(0, 2) : num(6, 2);
  TDateTime date{};
  if (y < 0 || m < 0 || d < 0 || !TryEncodeDate(y, m, d, date)) {
    throw EConvertError("'" + text + "' is not a valid date");
  }
  return date;
}

std::string NameChars(const fs::path& file, size_t from, size_t count) {
  const std::string name = file.filename().string();
  // Positions count from 0. A name that is too short gives an empty or shorter string, where
  // substr alone would raise for a start beyond its end.
  return from < name.size() ? name.substr(from, count) : std::string();
}

std::u16string ToUtf16(const std::string& utf8) {
  std::u16string out;
  for (char32_t c : tarv::Utf8ToU32(utf8)) {
    // Code points above U+FFFF need a surrogate pair: U+1F600 becomes D83D DE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

void DeleteFile(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

// A file whose content cannot be loaded: trying it again would fail again.
class EDamagedFile : public Exception {
 public:
  using Exception::Exception;
};

constexpr const char* kImportLog = "EFTPOS_.log";
constexpr int32_t kImportLogDays = 21;

}  // namespace

// ------------------------------------------------------------------ module

TdmEFTPOS::TdmEFTPOS(TComponent* owner) : TDataModule(owner) {
  // Without the database module the session stays null, and LoadTable raises before it touches a
  // table.
  TOraSession* session = dmMainODAC != nullptr ? dmMainODAC->OraSession : nullptr;

  OraLoader = new TOraLoader(this);
  OraLoader->SetName("OraLoader");
  OraLoader->Session = session;
  OraLoader->LoadMode = lmDML;
  OraLoader->TableName = "PRODVJQ";
  OraLoader->Columns = {{"EAN", TFieldType::ftString, 13}, {"NRGRUPY", TFieldType::ftInteger, 3}};

  OraSQL = new TOraSQL(this);
  OraSQL->SetName("OraSQL");
  OraSQL->Session = session;
  // The delete must stay in the same transaction as the load that follows, or a failed load could
  // not bring the old rows back.
  OraSQL->AutoCommit = false;

  Timer = new TTimer(this);
  Timer->SetName("Timer");
  Timer->SetInterval(5000);
}

// Must run before ImportFiles, which takes its folders, the station number and the loaded versions
// from here. Local settings describe this station and its terminal, global ones the shared tables.
void TdmEFTPOS::ReadImportSettings() {
  TerminalID = ReadLocal("Siec", "TerminalID", true);
  Plugged = ReadLocal("FlotaPSK", "Plugged") == "1";
  TerminalVerGrProd = ReadLocal("FlotaPSK", "verGrProd", true);
  TerminalCOM = ReadLocal("FlotaPSK", "COM");
  NrStacji = NumberOrZero(ReadGlobal("SAP", "NrStacji"));
  VerGrProd = NumberOrZero(ReadGlobal("FlotaPSK", "verGrProd"));
  VerProdGr = NumberOrZero(ReadGlobal("FlotaPSK", "verProdGr"));
  VerProdFlota = NumberOrZero(ReadGlobal("FlotaPSK", "verProdFlota"));
  VerBank = AppGlobalRegAccess != nullptr ? AppGlobalRegAccess->ReadInteger("FlotaPSK\\BankVJQ", "ver", 0) : 0;
  SAPDir = FolderSetting(ReadGlobal("SAP", "SAPDir"));
  SAPDirImport = FolderSetting(ReadGlobal("SAP", "SAPDirImport"));
  SAPDirArch = FolderSetting(ReadGlobal("SAP", "SAPDirArch"));
  Logout = AppRegAccess != nullptr ? AppRegAccess->ReadBool("FlotaPSK", "logout", true) : true;
}

void TdmEFTPOS::ImportFiles() {
  // Without both folders the files would be looked for, and moved, in the
  // current folder.
  std::error_code ec;
  if (SAPDirImport.empty() || SAPDirArch.empty() || !fs::is_directory(SAPDirImport, ec) ||
      !fs::is_directory(SAPDirArch, ec)) {
    return;
  }
  // One file of a kind is taken per login, the first by name; others wait for later logins. The
  // last two importers can raise, and an exception from the fleet groups ends the method before
  // the bank file is looked for.
  if (auto f = FirstMatch(SAPDirImport, "*.pgs")) ImportGrProd(*f);
  if (auto f = FirstMatch(SAPDirImport, "prod*.pds")) ImportProd(*f);
  if (auto f = FirstMatch(SAPDirImport, "fltconf?.kvr")) ImportGrupFlot(*f);
  if (auto f = FirstMatch(SAPDirImport, "bank*.kvr")) ImportBank(*f);
}

// Replaces the table's whole content. LoadTable does not commit: afterLoad has to do so as its
// last database step. An exception from the delete, the load or afterLoad rolls back and goes on
// to the caller with its type intact, which ImportGrProd relies on to tell damaged files apart.
void TdmEFTPOS::LoadTable(const std::string& table, const std::function<void(TOraLoader*)>& putRows,
                          const std::function<void()>& afterLoad) {
  TOraSession* session = OraLoader->Session;
  if (session == nullptr) throw Exception("TdmEFTPOS: no session");
  if (dmMainODAC != nullptr && dmMainODAC->OraSession == session) {
    dmMainODAC->RestartTransaction();
  } else {
    session->StartTransaction();
  }
  try {
    // A delete can be rolled back, while a truncate in Oracle commits by itself.
    OraSQL->SQL = "delete from " + table;
    OraSQL->Execute();
    OraLoader->TableName = table;
    OraLoader->CreateColumns();
    // The row callbacks refer to the importer's local variables, so the handler must be replaced
    // before each load and not run after the importer has returned.
    OraLoader->OnPutData = putRows;
    OraLoader->Load();
    afterLoad();
  } catch (...) {
    session->Rollback();
    throw;
  }
}

void TdmEFTPOS::SetAside(const fs::path& file, const std::string& why) {
  // The added suffix keeps a rejected file apart from an archived one of the same name.
  const fs::path target = fs::path(SAPDirArch) / (file.filename().string() + kRejectedSuffix);
  std::error_code ec;
  fs::remove(target, ec);
  // This call overwrites ec, so the log tells whether the move worked and not whether an old
  // target was removed.
  fs::rename(file, target, ec);
  WriteLog(kImportLog,
           "Plik " + file.filename().string() + " odrzucony (" + why + ")" +
               (ec ? ", nie mozna go przeniesc: " + ec.message() : ", przeniesiony do " + target.string()),
           kImportLogDays);
}

void TdmEFTPOS::Archive(const fs::path& file) {
  const fs::path target = fs::path(SAPDirArch) / file.filename();
  std::error_code ec;
  fs::remove(target, ec);
  fs::rename(file, target, ec);  // a failed move leaves the file; it is not an error
}

// ----------------------------------------------------------- group products

void TdmEFTPOS::ImportGrProd(const fs::path& file) {
  // The name carries station and version in four characters each: "00120007.pgs" is version 7 for
  // station 12.
  const int32_t fileStation = NumberOrZero(NameChars(file, 0, 4));
  if (fileStation != NrStacji) {
    ShowTerminalError("Odebrany plik " + file.filename().string() + " jest przeznaczony dla stacji o numerze " +
                      std::to_string(fileStation) + ". Plik nie będzie importowany!");
    Archive(file);
    std::error_code ec;
    // If the move failed the file is deleted, otherwise it would be picked again at every login
    // and repeat the message.
    if (fs::exists(file, ec)) DeleteFile(file);
    return;
  }
  const int32_t version = NumberOrZero(NameChars(file, 4, 4));
  if (version <= VerGrProd) {
    DeleteFile(file);
    return;
  }
  try {
    const std::string bytes = ReadFileBytes(file);
    LoadTable(
        "GrProdVJQ",
        [&](TOraLoader* loader) {
          // A damaged header or a record cut short rejects the whole file:
          // an empty or half table must never replace the programme's.
          constexpr size_t kHeader = 7, kRecord = 48;
          const int64_t count = bytes.size() >= kHeader ? WholeNumber(bytes.substr(4, 3)).value_or(0) : 0;
          if (bytes.compare(0, 2, "PG") != 0 || count <= 0) throw EDamagedFile("nieprawidłowy nagłówek");
          if (bytes.size() < kHeader + static_cast<size_t>(count) * kRecord) {
            throw EDamagedFile("za mało rekordów");
          }
          for (int row = 1; row <= count; ++row) {
            // Fields are cut by byte position before the text is converted: in UTF-8 a Polish
            // letter takes two bytes and would shift the fields behind it. The layout is group 3,
            // two dates of 8, description 24 and points 5, which makes 48.
            const std::string rec = bytes.substr(kHeader + (row - 1) * kRecord, kRecord);
            const auto grupa = WholeNumber(rec.substr(0, 3));
            const auto punkty = WholeNumber(rec.substr(43, 5));
            if (!grupa || !punkty) throw EDamagedFile("błędny rekord " + std::to_string(row));
            TDateTime from{}, to{};
            try {
              from = ParseDate(rec.substr(3, 8), true);
              to = ParseDate(rec.substr(11, 8), true);
            } catch (const EConvertError& e) {
              throw EDamagedFile("błędny rekord " + std::to_string(row) + ": " + e.Message());
            }
            loader->PutColumnData("NrGrupy", row, *grupa);
            loader->PutColumnData("DataPocz", row, from);
            loader->PutColumnData("DataKoniec", row, to);
            loader->PutColumnData("Opis", row, Trim(tarv::win::Cp1250ToUtf8(rec.substr(19, 24))));
            loader->PutColumnData("Punkty", row, *punkty);
          }
        },
        [&] {
          WriteGlobalString(GlobalReg, "FlotaPSK", "verGrProd", std::to_string(version));
          VerGrProd = version;
          // A refusal or failure of the terminal is shown to the user but not raised, so archiving
          // and the commit still follow.
          UploadToTerminal(version);
          // Should the move fail, the next login finds this version already loaded and deletes the
          // file.
          Archive(file);
          OraLoader->Session->Commit();
        });
  } catch (const EDamagedFile& e) {
    // Rolled back. Kept in the import folder it would be chosen first at
    // every login and block every newer file.
    SetAside(file, e.Message());
  } catch (const std::exception&) {
    // Rolled back; the file stays for the next login.
  }
}

// Polls until the operation ends or the time limit passes. EFTPOSTerminal must not be null. The
// state is read before the clock, so an operation that has just finished counts as done even when
// the limit is reached.
bool TdmEFTPOS::WaitForTerminal() {
  auto& clock = tarv::win::CurrentClock();
  const uint64_t started = clock.TickCountMs();
  while (true) {
    const int32_t state = EFTPOSTerminal->State();
    if (state == kTerminalDone) return true;
    if (state == kTerminalFailed) return false;
    if (clock.TickCountMs() - started >= TerminalWaitLimitMs) {
      ShowTerminalError("Terminal EFTPOS nie zakończył operacji w ciągu " +
                        std::to_string(TerminalWaitLimitMs / 1000) + " s");
      return false;
    }
    // Keeps the windows responding while the terminal works.
    ProcessMessages();
    clock.SleepMs(20);
  }
}

void TdmEFTPOS::UploadToTerminal(int32_t version) {
  if (EFTPOSTerminal == nullptr) return;
  ShowEFTPOSInfo({}, nullptr);
  SetEFTPOSInfoText("Aktualizacja tablic PSK w terminalu...");
  try {
    // Zero means the terminal accepted the request; its outcome comes from WaitForTerminal, which
    // is skipped after a refusal.
    bool ok = EFTPOSTerminal->Upload(ToUtf16(SAPDir)) == 0 && WaitForTerminal();
    if (ok) {
      tarv::win::CurrentClock().SleepMs(10000);
      ok = EFTPOSTerminal->Activate(version, 0) == 0 && WaitForTerminal();
      // The local version is written once activation has succeeded, so it can lag behind the
      // global one, which tells what the database holds.
      if (ok) WriteGlobalString(LocalReg, "FlotaPSK", "verGrProd", std::to_string(version));
    }
    if (!ok) ShowTerminalError(EFTPOSTerminal->ErrorText());
  } catch (...) {
    // The information window has to be closed on this path too, before the exception travels on.
    CloseEFTPOSInfo();
    throw;
  }
  CloseEFTPOSInfo();
}

// ----------------------------------------------------------------- products

void TdmEFTPOS::ImportProd(const fs::path& file) {
  // In "prod0012.pds" the four characters after "prod" give version 12. A name without a number
  // there is deleted like an outdated one.
  const auto version = WholeNumber(NameChars(file, 4, 4));
  if (!version || *version <= VerProdGr) {
    DeleteFile(file);
    return;
  }
  // The file is read before the transaction starts, so an unreadable one leaves the table alone.
  std::vector<std::string> lines;
  try {
    lines = ReadLines(file);
  } catch (const std::exception&) {
    ShowTerminalError("Wystąpił błąd podczas odczytu pliku " + file.filename().string() +
                      " zawierającego konfigurację artykułów dla PSK");
    return;
  }
  try {
    LoadTable(
        "ProdVJQ",
        [&](TOraLoader* loader) {
          int row = 0;
          for (const std::string& line : lines) {
            ++row;
            const size_t comma = line.find(',');
            // Without a comma the whole line becomes the first column. Otherwise up to three
            // characters after the comma form the group: "5901234123457,012" gives 5901234123457
            // and 12.
            const std::string ean = line.substr(0, comma);
            const std::string grupa = comma == std::string::npos ? std::string() : line.substr(comma + 1, 3);
            loader->PutColumnData(0, row, ean);
            loader->PutColumnData(1, row, static_cast<int64_t>(NumberOrZero(grupa)));
          }
        },
        [&] {
          WriteGlobalString(GlobalReg, "FlotaPSK", "verProdGr", std::to_string(*version));
          // The cast loses nothing, as the version comes from four characters at most.
          VerProdGr = static_cast<int32_t>(*version);
          Archive(file);
          OraLoader->Session->Commit();
        });
  } catch (const std::exception&) {
    // Rolled back; the file stays for the next login.
  }
}

// ------------------------------------------------------------- fleet groups

void TdmEFTPOS::ImportGrupFlot(const fs::path& file) {
  std::vector<std::string> lines = ReadLines(file);  // an unreadable file leaves the login method
  if (lines.empty()) throw EConvertError("Plik " + file.filename().string() + " jest pusty");
  const TDateTime activation = ParseDate(lines.front(), false);
  // The comparison is strict: with "20240315" in the first line the file loads from 16 March on.
  if (!(activation < Date())) return;  // not active yet: kept for a later login
  lines.erase(lines.begin());
  try {
    LoadTable(
        "GrupFlot",
        [&](TOraLoader* loader) {
          int row = 0;
          for (const std::string& line : lines) {
            ++row;
            const auto f = SplitFields(line, ';');
            // One bad line raises and so rejects the whole load; fields after the fourth are
            // ignored.
            if (f.size() < 4) throw Exception("Plik " + file.filename().string() + ": błędny wiersz " + line);
            const auto kod = WholeNumber(f[0]);
            const auto wymagany = WholeNumber(f[1]);
            const auto rabat = WholeNumber(f[3]);
            if (!kod || !wymagany || !rabat) throw Exception("Plik " + file.filename().string() + ": błędny wiersz");
            loader->PutColumnData("KodGrupy", row, *kod);
            loader->PutColumnData("WymaganyNrRej", row, *wymagany);
            loader->PutColumnData("EAN", row, f[2]);
            // The file gives hundredths: 250 is stored as 2.5.
            loader->PutColumnData("Rabat", row, static_cast<double>(*rabat) / 100.0);
          }
        },
        [&] { OraLoader->Session->Commit(); });
    // Moved after the commit. If the move fails, the next login loads the same rows again, which
    // leaves the table as it is now.
    Archive(file);
  } catch (const std::exception&) {
    // Rolled back; the file stays for the next login.
  }
}

// --------------------------------------------------------------- bank table

void TdmEFTPOS::ImportBank(const fs::path& file) {
  const std::string name = file.filename().string();
  std::vector<std::string> lines = ReadLines(file);  // an unreadable file leaves the login method
  if (lines.size() < 2) {
    ShowTerminalError("Plik " + name + " jest zbyt krótki!");
    DeleteFile(file);
    return;
  }
  const auto header = SplitFields(lines.front(), ';');
  if (header.size() != 5 || header[0] != "0" || header[1] != "BANK") {
    ShowTerminalError("Plik " + name + " posiada nieprawidłowy nagłówek o treści \"" + lines.front() + "\"!");
    DeleteFile(file);
    return;
  }
  const auto footer = SplitFields(lines.back(), ';');
  if (footer.size() == 2 && footer[0] == "9" && !WholeNumber(footer[1])) {
    throw EConvertError("'" + footer[1] + "' is not a valid integer value");
  }
  // The footer counts all lines, itself and the header included: with three data lines it reads
  // "9;5". Dereferencing is valid because the check above has already raised for a footer whose
  // count is not a number.
  if (footer.size() != 2 || footer[0] != "9" || *WholeNumber(footer[1]) != static_cast<int64_t>(lines.size())) {
    ShowTerminalError("Plik " + name + " posiada nieprawidłową stopkę o treści \"" + lines.back() + "\"!");
    DeleteFile(file);
    return;
  }
  // The third header field must be a number, but its value is not used.
  if (!WholeNumber(header[2])) throw EConvertError("'" + header[2] + "' is not a valid integer value");
  // The version is kept as a 32-bit setting: a larger one would be stored
  // cut and make every later file look newer.
  const auto version = WholeNumber(header[3]);
  if (!version || *version < std::numeric_limits<int32_t>::min() || *version > std::numeric_limits<int32_t>::max()) {
    throw EConvertError("'" + header[3] + "' is not a valid integer value");
  }
  // An older file would replace newer data: only a newer version loads.
  if (*version <= VerBank) {
    DeleteFile(file);
    return;
  }
  const TDateTime activation = ParseDate(header[4], false);
  // The date stands for midnight, so the file loads from its activation day on, a day sooner than
  // fleet groups with the same date.
  if (activation > Now()) return;  // kept for a later login

  // Header and footer go now, after the line count was compared.
  lines.erase(lines.begin());
  lines.pop_back();
  LoadTable(
      "BankVJQ",
      [&](TOraLoader* loader) {
        int row = 0;
        for (const std::string& line : lines) {
          if (line.empty() || line[0] != '1') continue;
          // The limit of 8 leaves further semicolons in the last field.
          const auto f = SplitFields(line, ';', 8);
          if (f.size() < 8) throw Exception("Plik " + name + ": błędny wiersz " + line);
          // Counted after the skip above, so the loader gets row numbers without gaps.
          ++row;
          loader->PutColumnData("PrefixOd", row, f[1]);
          // An empty upper bound makes the range a single prefix.
          loader->PutColumnData("PrefixDo", row, f[2].empty() ? f[1] : f[2]);
          loader->PutColumnData("EAN", row, f[3]);
          loader->PutColumnData("GrupaProd", row, f[4]);
          loader->PutColumnData("Dzielnik", row, f[5]);
          loader->PutColumnData("IloscPunktow", row, f[6]);
          loader->PutColumnData("SposobZaokraglania", row, f[7]);
        }
      },
      [&] {
        VerBank = static_cast<int32_t>(*version);
        if (AppGlobalRegAccess != nullptr) AppGlobalRegAccess->WriteInteger("FlotaPSK\\BankVJQ", "ver", VerBank);
        OraLoader->Session->Commit();
      });
  // This file is deleted, not archived. If that fails, the next login sees a version no newer than
  // VerBank and tries again.
  DeleteFile(file);
}

// ------------------------------------------------------------ login object

void TImportOnUserLogin::UserLoginAfter() {
  if (dmEFTPOS == nullptr) return;
  dmEFTPOS->ReadImportSettings();
  dmEFTPOS->ImportFiles();
}

void ShowTerminalError(const std::string& Text) { MessageBox(Text, "Błąd terminala EFTPOS", MB_OK | MB_ICONERROR); }

// ----------------------------------------------------------- category list

namespace {

std::map<std::string, std::set<std::string>>& Categories() {
  // A static inside the function is built on first use, so registration does not depend on the
  // order in which globals are initialized. The set drops repeated registrations and keeps the IDs
  // sorted.
  static std::map<std::string, std::set<std::string>> categories;
  return categories;
}

std::unique_ptr<TComObjectFactory>& ImportFactory() {
  static std::unique_ptr<TComObjectFactory> factory;
  return factory;
}

}  // namespace

void RegisterClassInCategory(const std::string& category, const std::string& classID) {
  Categories()[category].insert(classID);
}

std::vector<std::string> ClassesInCategory(const std::string& category) {
  // A lookup with find adds no empty entry for an unknown category, as operator[] would.
  auto it = Categories().find(category);
  if (it == Categories().end()) return {};
  return {it->second.begin(), it->second.end()};
}

void EFTPOSInitialization() {
  ImportFactory() = std::make_unique<TComObjectFactory>(
      "ImportOnUserLogin", kImportOnUserLoginClassID, "", ciMultiInstance, tmApartment,
      [] { return std::make_unique<TImportOnUserLogin>(); });
  RegisterClassInCategory(kUserLoginAfterCategory, kImportOnUserLoginClassID);
}

void EFTPOSFinalization() {
  ImportFactory().reset();
  Categories().clear();
  // The module and the terminal are not freed here; the pointers are merely cleared, so a later
  // login import does nothing.
  dmEFTPOS = nullptr;
  EFTPOSTerminal = nullptr;
}
