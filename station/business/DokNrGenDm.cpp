/*
 * Keeps document counters in DokNrGnr rows and turns them into formatted numbers. GetDokNr sets
 * the request fields, LocateCounter finds or creates the row, and LoadRow copies it into the
 * members, so FDokID and FDokRodzaj tell a later ReleaseOK which row to lock and how to count.
 * ReleaseOK leaves the stored number in FStoredNr, which is the condition for DecDokNR and
 * DecDokNrByTypAndData to give it back. DokNR formats whatever number the members hold at that
 * moment. The default pattern, station number and log are shared by the modules of the process
 * through one UnitState.
 */
#include "station/business/DokNrGenDm.h"

#include <limits>
#include <memory>
#include <mutex>

#include "common/DISPLOG.h"
#include "common/DebugUt.h"
#include "common/RegAccess.h"
#include "platform/win/Clock.h"

namespace {

// Serves as the registry's fallback value and as the format left behind when no counter row can be
// had. It differs from the "%n/%r" that UnitState holds until the settings are read.
constexpr const char* kStandardPattern = "%n/%s/%r";

struct UnitState {
  std::mutex lock;  // the settings read once, and DecDokNR
  std::string defaultPattern = "%n/%r";
  uint16_t station = 0;
  // Goes up before the registry is tried, so a failed read is not repeated by the next module;
  // DokNrGenDmInitialization and DokNrGenDmFinalization lower it again.
  bool read = false;
  std::unique_ptr<TTARVlog> log;
};

// A local static is built on first use, so the state exists however early another unit's start-up
// code asks for it.
UnitState& Unit() {
  static UnitState state;
  return state;
}

// Does nothing while there is no log, that is before DokNrGenDmInitialization and after
// DokNrGenDmFinalization.
void Log(const std::string& line) {
  if (TTARVlog* log = Unit().log.get()) log->Put(line, true);
}

bool AlwaysContinuous(int32_t DokTyp) { return DokTyp == 14 || DokTyp == 28 || DokTyp == 50; }

int32_t YearOfDate(TDateTime value) {
  int y = 0, m = 0, d = 0;
  DecodeDate(value, y, m, d);
  return y;
}

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "ą" is two bytes but adds 1.
size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// A counter at the top of 32 bits has no next number: refused rather than
// wrapped into a negative or a repeated one.
int32_t CheckedNumber(int64_t number, int32_t id) {
  // Callers add in 64 bits, so 2147483647 + 1 arrives here as 2147483648 and can be compared; a
  // 32-bit sum would have overflowed before the test.
  if (number > std::numeric_limits<int32_t>::max())
    throw EDokNrGenerator("Licznik dokumentu ID=" + std::to_string(id) + " osiągnął największy numer!");
  return static_cast<int32_t>(number);
}

// Pads but never cuts: with width 4, 7 gives "0007" and 12345 stays "12345".
std::string ZeroPadded(int64_t value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

}  // namespace

namespace tarv::doknr {

// Ownership is decided here, once, so the object must be made before the "for update" query runs;
// made later, it would take the module's own lock for the caller's pending work and never release
// it. With a null session Release does nothing.
OwnLock::OwnLock(TOraSession* s) : s_(s), ours_(s && !s->InTransaction() && !s->HasPendingWork()) {}

// Called from catch blocks that rethrow, so a failing rollback is swallowed here and the first
// error is the one that reaches the caller.
void OwnLock::Release() noexcept {
  try {
    if (ours_ && s_->HasPendingWork()) s_->Rollback();
  } catch (...) {
  }
}

}  // namespace tarv::doknr

// Builds the text in one pass over the pattern. "%n/%s/%r" with number 12, station 7 and a date in
// 2024 gives "12/0007/24".
std::string FormatDokNr(std::string_view pattern, int32_t number, TDateTime date, uint16_t station) {
  if (pattern.empty()) return std::to_string(number);
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    // Steps onto the character after "%"; a "%" that ends the pattern has none and is dropped.
    if (++i >= pattern.size()) break;
    switch (pattern[i]) {
      case 'd': out += std::to_string(d); break;
      case 'm': out += std::to_string(m); break;
      case 'n': out += std::to_string(number); break;
      // Adding 100 before the second modulo keeps the result within 0 to 99 even for a negative
      // year; 2005 gives "05".
      case 'r': out += ZeroPadded(((y % 100) + 100) % 100, 2); break;
      case 's': out += ZeroPadded(station, 4); break;
      default:
        // The whole character after "%" goes, not just its first byte.
        while (i + 1 < pattern.size() && (static_cast<unsigned char>(pattern[i + 1]) & 0xC0) == 0x80) ++i;
        break;
    }
  }
  return out;
}

// The order of the last three calls matters. SetOraSession needs every statement object to exist,
// ClearProperty empties FFormat and so must come before ReadPattern fills it, and ReadPattern
// passes the session on to the registry reader.
TdmDokNR::TdmDokNR(TComponent* AOwner, TOraSession* aOraSession) : TDataModule(AOwner) {
  SetName("dmDokNR");

  // Both inserts yield to a row another station made since it was looked
  // for; the unique key of the table makes that hold.
  OraSQL = new TOraSQL(this);
  OraSQL->SetName("OraSQL");
  OraSQL->SQL =
      "insert into DokNrGnr (ID, DOKBASENR, DOKTYP, DOKSUBTYP, DOKNR, RODZAJ, ROK, STAN, PATTERN) "
      "select :ID, :DOKBASENR, :DOKTYP, :DOKSUBTYP, :DOKNR, :RODZAJ, :ROK, :STAN, :PATTERN from DUAL "
      "where not exists (select 1 from DokNrGnr where DokTyp = :DOKTYP and DokSubTyp = :DOKSUBTYP "
      "and ROK = :ROK and STAN = :STAN)";

  sqDokNrForUpdate = new TOraQuery(this);
  sqDokNrForUpdate->SetName("sqDokNrForUpdate");
  sqDokNrForUpdate->SQL =
      "select DokTyp, DokSubTyp, DokBaseNr, ROK, MIESIAC, RODZAJ, STAN from DokNrGnr where ID = :ID for update";

  oraSQLAddRec = new TOraSQL(this);
  oraSQLAddRec->SetName("oraSQLAddRec");
  // Unlike the archive insert, the test leaves out ROK: there is one current row per type and
  // subtype whatever its year, and testing the year too would let a second one in beside a row
  // still on last year.
  oraSQLAddRec->SQL =
      "insert into DokNrGnr (ID, DOKBASENR, DOKTYP, DOKSUBTYP, DOKNR, RODZAJ, ROK, STAN, PATTERN) "
      "select :ID, :DOKBASENR, :DOKTYP, :DOKSUBTYP, :DOKNR, :RODZAJ, :ROK, :STAN, :PATTERN from DUAL "
      "where not exists (select 1 from DokNrGnr where DokTyp = :DOKTYP and DokSubTyp = :DOKSUBTYP "
      "and STAN = :STAN)";

  OraSQLUpdate = new TOraSQL(this);
  OraSQLUpdate->SetName("OraSQLUpdate");
  OraSQLUpdate->SQL = "update DokNrGnr set DokBaseNr = :DokBaseNr where ID = :ID";

  OraSQLUpdateYear = new TOraSQL(this);
  OraSQLUpdateYear->SetName("OraSQLUpdateYear");
  OraSQLUpdateYear->SQL = "update DokNrGnr set DokBaseNr=:DokBaseNr, ROK=:ROK where ID = :ID";

  sqGetDokNR = new TOraQuery(this);
  sqGetDokNR->SetName("sqGetDokNR");
  sqGetDokNR->ReadOnly = true;
  sqGetDokNR->SQL =
      "select ID, DokBaseNr,Pattern, ROK, MIESIAC, RODZAJ, DOKNR, STAN from DokNrGnr where DokTyp = :DokTyp and "
      "DokSubTyp = :DokSubTyp AND STAN = :STAN";

  sqGetDokNrArch = new TOraQuery(this);
  sqGetDokNrArch->SetName("sqGetDokNrArch");
  sqGetDokNrArch->ReadOnly = true;
  sqGetDokNrArch->SQL =
      "select ID, DokBaseNr,Pattern, ROK, MIESIAC, RODZAJ, DOKNR, STAN from DokNrGnr where DokTyp = :DokTyp and "
      "DokSubTyp = :DokSubTyp AND ROK = :ROK AND STAN = :STAN ORDER BY ID";

  osDecNr = new TOraSQL(this);
  osDecNr->SetName("osDecNr");
  // Test and change are one statement, so no lock has to be taken first: if another station has
  // moved the counter on, DokBaseNr no longer matches and no row is changed.
  osDecNr->SQL =
      "update DokNrGnr set DokBaseNr = DokBaseNr-1 where DokBaseNr > 0 and DokTyp = :TypDok and DokSubTyp = "
      ":SubTypDok and Rok = :Rok and ID = :ID and DokBaseNr = :DokBaseNr";

  SetOraSession(aOraSession);
  ClearProperty();
  ReadPattern();
}

TdmDokNR::~TdmDokNR() = default;

// One query can answer for all of them because SetOraSession gives every statement the same
// session.
TOraSession* TdmDokNR::OraSession() const { return sqGetDokNR->Session; }

void TdmDokNR::SetOraSession(TOraSession* value) {
  for (TOraQuery* q : {sqDokNrForUpdate, sqGetDokNR, sqGetDokNrArch}) {
    q->Close();
    q->Session = value;
  }
  for (TOraSQL* s : {OraSQL, oraSQLAddRec, OraSQLUpdate, OraSQLUpdateYear, osDecNr}) s->Session = value;
}

// The format and the maximum are reset for this module on each call; the shared settings are read
// only by the first caller, under the lock.
void TdmDokNR::ReadPattern() {
  FFormat = kStandardPattern;
  FMaxDokNR = 0;
  UnitState& u = Unit();
  std::lock_guard<std::mutex> guard(u.lock);
  if (u.read) return;
  u.read = true;
  try {
    // Without a registry the standard pattern and station 0 apply. If the read raises instead, the
    // values reached so far stay in force and the module is still usable.
    std::unique_ptr<TRegAccess> reg = CreateGlobalRegAccess();
    if (!reg) {
      u.defaultPattern = kStandardPattern;
      u.station = 0;
      return;
    }
    reg->SetDBSession(OraSession());
    u.defaultPattern = reg->ReadString("Dokumenty", "DokNrPattern", kStandardPattern);
    u.station = static_cast<uint16_t>(reg->ReadInteger("SAP", "NrStacji", 0));
  } catch (...) {
  }
}

uint16_t TdmDokNR::NumerStacji() {
  std::lock_guard<std::mutex> guard(Unit().lock);
  return Unit().station;
}

std::string TdmDokNR::DefPattern() {
  std::lock_guard<std::mutex> guard(Unit().lock);
  return Unit().defaultPattern;
}

TDateTime TdmDokNR::CurrentDate() { return Now(); }

int32_t TdmDokNR::CurrentYear() { return YearOfDate(CurrentDate()); }

// Zeroing FDokID and FStoredNr also disarms the module: ReleaseOK and both give-back methods
// return false until GetDokNr has chosen a counter again.
void TdmDokNR::ClearProperty() {
  FFormat.clear();
  FDokBaseNr = 0;
  FDokID = 0;
  FDokTyp = 0;
  FDokSubTyp = 0;
  FStanDok = Stan_RokBiezacy;
  FDokRodzaj = dokRodzaj_ROK;
  FDokBaseYear = CurrentYear();
  FDokData = CurrentDate();
  FMaxDokNR = 0;
  FStoredNr = 0;
}

// The limit counts characters, not bytes: 20 pass, 21 raise. The call to NumerStacji takes the
// unit lock, so this must not be called with that lock held.
std::string TdmDokNR::DokNR() const {
  std::string nr = FormatDokNr(FFormat, FDokBaseNr, FDokData, NumerStacji());
  if (Utf8Length(nr) > static_cast<size_t>(kMaxDokNrLength))
    throw EDokNrGenerator("Wygenerowano numer dokumentu o długości przekraczjącej " +
                          std::to_string(kMaxDokNrLength) + " znaków.");
  return nr;
}

// FDokTyp must already be set for the new request, as GetDokNr does, because the always continuous
// types override the row's RODZAJ.
void TdmDokNR::LoadRow(TOraQuery* q) {
  FDokID = q->FieldByName("ID")->AsInteger();
  FDokBaseNr = q->FieldByName("DokBaseNr")->AsInteger();
  FDokBaseYear = q->FieldByName("ROK")->AsInteger();
  FDokRodzaj = q->FieldByName("RODZAJ")->AsInteger() == 0 ? dokRodzaj_ROK : dokRodzaj_CIAGLY;
  if (AlwaysContinuous(FDokTyp)) FDokRodzaj = dokRodzaj_CIAGLY;
  FPattern = q->FieldByName("Pattern")->AsString();
  FStanDok = q->FieldByName("STAN")->AsInteger() == 0 ? Stan_RokBiezacy : Stan_RokArchiwalny;
}

// False means that the row was already there, made by another station, which is no error; callers
// open the query again and use whichever row exists. ID is bound as 0, and the counter's ID is
// taken from the row read back.
bool TdmDokNR::InsertRow(TOraSQL* sql, int32_t DokTyp, int32_t DokSubTyp, int32_t BaseNr, const std::string& DokNr,
                         int32_t Rodzaj, int32_t Rok, TStanDok Stan, const std::string& Pattern) {
  sql->ParamByName("ID")->SetAsInteger(0);
  sql->ParamByName("DOKBASENR")->SetAsInteger(BaseNr);
  sql->ParamByName("DOKTYP")->SetAsInteger(DokTyp);
  sql->ParamByName("DOKSUBTYP")->SetAsInteger(DokSubTyp);
  sql->ParamByName("DOKNR")->SetAsString(DokNr);
  sql->ParamByName("RODZAJ")->SetAsInteger(Rodzaj);
  sql->ParamByName("ROK")->SetAsInteger(Rok);
  sql->ParamByName("STAN")->SetAsInteger(Stan);
  sql->ParamByName("PATTERN")->SetAsString(Pattern);
  sql->Execute();
  return sql->RowsAffected() > 0;
}

// 1. The current row, created when missing. 2. Loaded. 3. A continuous
// counter stops here. 4. The first request of a new year archives the
// counter's last year. 5. A past-year document uses that year's archive row,
// created with 0 when missing.
bool TdmDokNR::LocateCounter(int32_t DokTyp, int32_t DokSubTyp, int32_t Year, bool PastYear) {
  const int32_t currentYear = CurrentYear();
  auto openCurrent = [&] {
    sqGetDokNR->Close();
    sqGetDokNR->ParamByName("DokTyp")->SetAsInteger(DokTyp);
    sqGetDokNR->ParamByName("DokSubTyp")->SetAsInteger(DokSubTyp);
    sqGetDokNR->ParamByName("STAN")->SetAsInteger(Stan_RokBiezacy);
    sqGetDokNR->Open();
    return !sqGetDokNR->IsEmpty();
  };
  auto openArchive = [&](int32_t rok) {
    sqGetDokNrArch->Close();
    sqGetDokNrArch->ParamByName("DokTyp")->SetAsInteger(DokTyp);
    sqGetDokNrArch->ParamByName("DokSubTyp")->SetAsInteger(DokSubTyp);
    sqGetDokNrArch->ParamByName("ROK")->SetAsInteger(rok);
    sqGetDokNrArch->ParamByName("STAN")->SetAsInteger(Stan_RokArchiwalny);
    sqGetDokNrArch->Open();
    return !sqGetDokNrArch->IsEmpty();
  };
  // These close both queries on every way out, including the early returns and exceptions.
  tarv::ora::CloseOnExit closeCurrent(sqGetDokNR);
  tarv::ora::CloseOnExit closeArchive(sqGetDokNrArch);

  if (!openCurrent()) {
    // The result is not looked at: whether this station or another one made the row, the second
    // open decides.
    InsertRow(oraSQLAddRec, DokTyp, DokSubTyp, 0, "", AlwaysContinuous(DokTyp) ? 1 : 0, currentYear,
              Stan_RokBiezacy, "");
    if (!openCurrent()) return false;
  }
  LoadRow(sqGetDokNR);
  // The row is kept in locals because the query is closed next, and the archive copy below needs
  // its raw values.
  const int32_t rowRodzaj = sqGetDokNR->FieldByName("RODZAJ")->AsInteger();
  const int32_t rowRok = sqGetDokNR->FieldByName("ROK")->AsInteger();
  const int32_t rowNr = sqGetDokNR->FieldByName("DokBaseNr")->AsInteger();
  const std::string rowPattern = sqGetDokNR->FieldByName("Pattern")->AsString();
  const std::string rowDokNr = sqGetDokNR->FieldByName("DOKNR")->AsString();
  sqGetDokNR->Close();
  if (rowRodzaj != 0) return true;

  // Copies the last year's final state and leaves the current row alone. With the row at 57 for
  // 2023, the first request in 2024 adds an archive row 2023/57. The current row stays at 57/2023
  // until ReleaseOK stores 1/2024, so later requests come here again and openArchive stops a
  // second copy.
  if (rowRok < currentYear && !openArchive(rowRok)) {
    // The line names the year asked for (the document's), not the archived one.
    if (InsertRow(OraSQL, DokTyp, DokSubTyp, rowNr, rowDokNr, 0, rowRok, Stan_RokArchiwalny, rowPattern))
      Log("Przeniesienie do archiwum TypDok=" + std::to_string(DokTyp) + " na rok " + std::to_string(Year));
  }
  if (PastYear && Year < currentYear) {
    // A year without an archive row starts from 0, so its first proposal is 1; the row inherits
    // the current row's pattern.
    if (!openArchive(Year)) {
      if (InsertRow(OraSQL, DokTyp, DokSubTyp, 0, "", 0, Year, Stan_RokArchiwalny, rowPattern))
        Log("Nowe archiwum TypDok=" + std::to_string(DokTyp) + " na rok " + std::to_string(Year));
      if (!openArchive(Year)) return false;
    }
    // Replaces the current counter loaded above, FDokID included, so ReleaseOK will store on the
    // archive row.
    LoadRow(sqGetDokNrArch);
  }
  return true;
}

bool TdmDokNR::GetDokNr(int32_t DokTyp, int32_t DokSubTyp, const std::string& aDefPattern,
                        TDateTime aDataDokumentu) {
  FDokTyp = DokTyp;
  FDokSubTyp = DokSubTyp;
  FDokData = aDataDokumentu > 0 ? aDataDokumentu : CurrentDate();
  // FDokID may be about to change to another row, so a number stored earlier can no longer be
  // given back.
  FStoredNr = 0;
  FFormat = aDefPattern.empty() ? DefPattern() : aDefPattern;
  const int32_t currentYear = CurrentYear();
  const int32_t year = YearOfDate(FDokData);
  // A document dated in a coming year uses the current year's counter, while "%r" still prints the
  // year of the document.
  const bool found = year < currentYear ? LocateCounter(DokTyp, DokSubTyp, year, true)
                                        : LocateCounter(DokTyp, DokSubTyp, currentYear, false);
  if (!found) {
    // With FDokID at 0 a following ReleaseOK returns false instead of storing on the previous
    // counter.
    FDokBaseNr = 0;
    FDokID = 0;
    FFormat = kStandardPattern;
    return false;
  }
  // Restarts the count in memory only: 57/2023 becomes 0/2024 and is proposed as 1. Archive rows
  // are left out because their year is rightly in the past and their numbering must go on, say
  // from 57 to 58.
  if (FDokRodzaj == dokRodzaj_ROK && FStanDok == Stan_RokBiezacy && FDokBaseYear < currentYear) {
    FDokBaseNr = 0;
    FDokBaseYear = currentYear;
  }
  if (!FPattern.empty()) FFormat = FPattern;
  if (FFormat.empty()) FFormat = DefPattern();
  FDokBaseNr = CheckedNumber(int64_t{FDokBaseNr} + 1, FDokID);
  Log("GetDokNr TypDok=" + std::to_string(DokTyp) + " Nr=" + std::to_string(FDokBaseNr));
  return true;
}

bool TdmDokNR::ReleaseOK() {
  if (FDokID <= 0) return false;
  const int32_t currentYear = CurrentYear();
  // Must stand before the query is opened, while the session still shows whether the caller had
  // work pending.
  tarv::doknr::OwnLock own(OraSession());
  try {
    // The read and the store run under the one write lock this query takes.
    tarv::ora::CloseOnExit closeLocked(sqDokNrForUpdate);
    sqDokNrForUpdate->ParamByName("ID")->SetAsInteger(FDokID);
    sqDokNrForUpdate->Open();
    if (sqDokNrForUpdate->IsEmpty()) {
      FDokBaseNr = 0;
      throw EDokNrGenerator("Nie znaleziono rekordu dla identyfiaktora ID=" + std::to_string(FDokID) + "!");
    }
    // The proposal is dropped in favour of the row as it is now: if 58 was proposed and other
    // stations have since stored 58 and 59, this store makes it 60.
    FDokBaseNr = sqDokNrForUpdate->FieldByName("DokBaseNr")->AsInteger();
    FDokBaseYear = sqDokNrForUpdate->FieldByName("ROK")->AsInteger();
    const bool currentRow = sqDokNrForUpdate->FieldByName("STAN")->AsInteger() == Stan_RokBiezacy;
    sqDokNrForUpdate->Close();

    int64_t next = int64_t{FDokBaseNr} + 1;
    if (FDokRodzaj == dokRodzaj_ROK && currentRow && FDokBaseYear < currentYear) next = 1;
    // Applied after the yearly restart: with a maximum of 9999, 9999 + 1 exceeds it and becomes 1.
    // The maximum serves one store, so a caller that wants it sets it before each ReleaseOK.
    if (FMaxDokNR > 0) {
      if (next > FMaxDokNR) next = 1;
      FMaxDokNR = 0;
    }
    // Checked only after both restarts, so a counter at 2147483647 can still go back to 1.
    const int32_t number = CheckedNumber(next, FDokID);
    // Set before the store because DokNR formats this field, and the length check has to see the
    // new number.
    FDokBaseNr = number;
    // Refused before the store, so a number is never used up by a failure.
    (void)DokNR();

    // Continuous counters come here too in a new year: the number runs on, for instance from 57 to
    // 58, and only ROK moves. An archive row keeps its year and takes the other branch.
    if (currentRow && FDokBaseYear != currentYear) {
      OraSQLUpdateYear->ParamByName("DokBaseNr")->SetAsInteger(number);
      OraSQLUpdateYear->ParamByName("ROK")->SetAsInteger(currentYear);
      OraSQLUpdateYear->ParamByName("ID")->SetAsInteger(FDokID);
      OraSQLUpdateYear->Execute();
      FDokBaseYear = currentYear;
      Log("ReleaseOK ZMIANA ROK Nr= " + std::to_string(number));
    } else {
      OraSQLUpdate->ParamByName("DokBaseNr")->SetAsInteger(number);
      OraSQLUpdate->ParamByName("ID")->SetAsInteger(FDokID);
      OraSQLUpdate->Execute();
      Log("ReleaseOK Nr= " + std::to_string(number));
    }
    // Set only once the update has gone through, so a failed store leaves nothing to give back.
    FStoredNr = number;
  } catch (const EOraError& e) {
    const std::string line = "Blad zapisu numeru dok. DOKID = " + std::to_string(FDokID) +
                             " DOKBASENR = " + std::to_string(FDokBaseNr) + " Err: " + e.Message();
    AppendLogLine(line, "tarv_err.log");
    Log(line);
    own.Release();
    throw;
  } catch (...) {
    // Covers the refusals raised above as well (row gone, number too long, no next number), which
    // would otherwise leave the row locked for other stations.
    own.Release();
    throw;
  }
  return true;
}

bool TdmDokNR::GetNewDokNR(int32_t DokTyp, int32_t DokSubTyp, TDateTime DataDokumentu) {
  if (DataDokumentu == 0) DataDokumentu = CurrentDate();
  if (!GetDokNr(DokTyp, DokSubTyp, "", DataDokumentu)) return false;
  return ReleaseOK();
}

bool TdmDokNR::DecDokNR() {
  // Held to the end of the method and not recursive: calling DokNR, NumerStacji or DefPattern from
  // here would lock it a second time.
  std::lock_guard<std::mutex> guard(Unit().lock);
  if (FDokID <= 0) return false;
  tarv::doknr::OwnLock own(OraSession());
  try {
    tarv::ora::CloseOnExit closeLocked(sqDokNrForUpdate);
    sqDokNrForUpdate->ParamByName("ID")->SetAsInteger(FDokID);
    sqDokNrForUpdate->Open();
    // The row has gone, so the module forgets the counter and later store or give-back calls
    // return false.
    if (sqDokNrForUpdate->IsEmpty()) {
      sqDokNrForUpdate->Close();
      own.Release();
      FDokBaseNr = 0;
      FDokID = 0;
      FDokSubTyp = 0;
      FStoredNr = 0;
      return false;
    }
    const int32_t rowNr = sqDokNrForUpdate->FieldByName("DokBaseNr")->AsInteger();
    const int32_t rowTyp = sqDokNrForUpdate->FieldByName("DokTyp")->AsInteger();
    sqDokNrForUpdate->Close();
    // Only the number this module stored, and only while nobody took one
    // since: anything else would hand out a number twice.
    if (FStoredNr <= 0 || rowNr != FStoredNr) {
      // Nothing will be written, so the row lock taken by the query is given up, unless it belongs
      // to the caller's transaction.
      own.Release();
      return false;
    }
    int32_t number = rowNr - 1;
    FDokTyp = rowTyp;
    if (FMaxDokNR > 0) {
      if (number > FMaxDokNR) number = 1;
      FMaxDokNR = 0;
    }
    OraSQLUpdate->ParamByName("DokBaseNr")->SetAsInteger(number);
    OraSQLUpdate->ParamByName("ID")->SetAsInteger(FDokID);
    OraSQLUpdate->Execute();
    FDokBaseNr = number;
    // Makes the give-back work once; a second call finds 0 and returns false. After 58 is returned
    // the row holds 57, and the next store hands out 58 again.
    FStoredNr = 0;
    Log("GetDokNr dekrementacja numeru ID=" + std::to_string(FDokID) + " Nr=" + std::to_string(number));
  } catch (...) {
    own.Release();
    throw;
  }
  return true;
}

bool TdmDokNR::DecDokNrByTypAndData(int32_t aTypDok, int32_t aSubTypDok, int32_t aRok) {
  // FDokBaseYear is the year of the row ReleaseOK stored on, so a document numbered on the 2023
  // archive row is given back with 2023, not with the current year.
  if (FStoredNr <= 0 || FDokTyp != aTypDok || FDokSubTyp != aSubTypDok || FDokBaseYear != aRok) return false;
  osDecNr->ParamByName("TypDok")->SetAsInteger(aTypDok);
  osDecNr->ParamByName("SubTypDok")->SetAsInteger(aSubTypDok);
  osDecNr->ParamByName("Rok")->SetAsInteger(aRok);
  osDecNr->ParamByName("ID")->SetAsInteger(FDokID);
  osDecNr->ParamByName("DokBaseNr")->SetAsInteger(FStoredNr);
  osDecNr->Execute();
  // No row matched, so the number has been passed by another store or the row has changed; the
  // members stay as they were.
  if (osDecNr->RowsAffected() == 0) return false;
  FDokBaseNr = FStoredNr - 1;
  FStoredNr = 0;
  return true;
}

// Lowering the read flag makes the next module built read the pattern and station again; until
// then the values set here apply.
void DokNrGenDmInitialization() {
  UnitState& u = Unit();
  std::lock_guard<std::mutex> guard(u.lock);
  u.defaultPattern = "%n/%r";
  u.station = 0;
  u.read = false;
  u.log = TTARVlog::New("GeneratorDok.log");
  u.log->SetMaxFileCount(7);
}

// Modules that outlive this call can still number documents: their log lines are dropped, and the
// pattern and station fall back to these defaults.
void DokNrGenDmFinalization() {
  UnitState& u = Unit();
  std::lock_guard<std::mutex> guard(u.lock);
  u.log.reset();
  u.defaultPattern = "%n/%r";
  u.station = 0;
  u.read = false;
}
