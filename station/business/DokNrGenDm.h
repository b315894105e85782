#pragma once
// Document numbering: the counters of the station table DokNrGnr, one
// current row (STAN 0) per document type and subtype and, for yearly
// numbering, one archived row (STAN 1) per past year of that counter.
//
// Taking a number is two steps. GetDokNr proposes the next number of the
// counter for a document date and writes nothing but a missing counter row
// (or archive row). ReleaseOK then takes the database's write lock, reads
// the counter again, stores the next number and returns it: when other
// stations took numbers in between it differs from the proposed one, so a
// caller uses the number ReleaseOK leaves in DokNR / DokBaseNr.
//
// Yearly counters: the first request of a new year copies the counter into
// an archive row of its last year; the first store of the new year restarts
// at 1 and moves the current row's ROK. A document dated in a past year is
// numbered on that year's archive row (created with 0 when missing).
// Types 14, 28 and 50 are continuous whatever their row says, and number
// past-year documents on their current row.
//
// Transactions. Outside a transaction of the caller each numbering statement
// commits by itself, together with any work pending on the session. Inside
// the caller's StartTransaction the statements join it: the counter stays
// locked for every other station until the caller commits, and a rollback
// takes the number back, so it is handed out again. This is how a module
// that writes its document in its own transaction takes the document's
// number:
//   session->StartTransaction();
//   gen.GetNewDokNr(typ, 0, nr);  ... write the document ...
//   session->Commit();            // or Rollback: nr was never taken
//
// Number pattern placeholders: "%d" day and "%m" month of the document date
// (no leading zeros), "%n" the number, "%r" the year of the document date
// modulo 100 ("00"), "%s" the station number ("0000"); "%" and any other
// character after it give nothing; an empty pattern gives the plain number.
// A number longer than 20 characters is refused (EDokNrGenerator) before
// anything is stored; so is the number after 2147483647, unless the new
// year or MaxDokNR brings the counter back to 1.
//
// The unit's load step creates the numbering log "GeneratorDok.log" (every
// line written at once, 7 files kept); the default pattern and the station
// number are read once per process from the database registry ("\GLOBAL"
// view: Dokumenty/DokNrPattern, SAP/NrStacji) by the first module made.
//
// Thread use: a module belongs to the thread that uses its session; modules
// on sessions of their own may run in parallel threads or processes.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSQL.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

enum TDokRodzaj { dokRodzaj_ROK = 0, dokRodzaj_CIAGLY = 1 };
enum TStanDok { Stan_RokBiezacy = 0, Stan_RokArchiwalny = 1 };

class EDokNrGenerator : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EDokNrGenerator"; }
};

// The longest formatted number the documents can hold.
inline constexpr int kMaxDokNrLength = 20;

// The number formatted with pattern (see the header comment); no length
// check.
std::string FormatDokNr(std::string_view pattern, int32_t number, TDateTime date, uint16_t station);

class TdmDokNR : public TDataModule {
 public:
  // CreateSession: every statement on aOraSession, then ReadPattern.
  TdmDokNR(TComponent* AOwner, TOraSession* aOraSession);
  ~TdmDokNR() override;

  TOraSQL* OraSQL;             // a new archive row
  TOraQuery* sqDokNrForUpdate; // the counter row by ID, locked
  TOraSQL* oraSQLAddRec;       // a new current row
  TOraSQL* OraSQLUpdate;       // the number
  TOraSQL* OraSQLUpdateYear;   // the number and the year
  TOraQuery* sqGetDokNR;       // the current row of a type and subtype
  TOraQuery* sqGetDokNrArch;   // the archive row of a year
  TOraSQL* osDecNr;            // gives a number back by type, subtype and year

  // The format becomes "%n/%s/%r" and MaxDokNR 0; the first call in the
  // process reads the default pattern and the station number (never fails).
  void ReadPattern();
  // Proposes the next number of the counter of DokTyp/DokSubTyp for a
  // document of aDataDokumentu (not above 0: now); stores nothing. A
  // non-empty DefPattern replaces the default pattern, a non-empty PATTERN
  // of the counter row replaces both. False when no counter row can be had;
  // EDokNrGenerator when the counter is at 2147483647 and has no next number.
  bool GetDokNr(int32_t DokTyp, int32_t DokSubTyp, const std::string& DefPattern, TDateTime aDataDokumentu);
  // Stores the next number of the counter the last GetDokNr chose, under the
  // write lock; false without one. Raises EDokNrGenerator when the row has
  // gone, the number would be too long or the counter has no next number
  // (nothing stored), and database errors (logged to "tarv_err.log" and the
  // numbering log).
  bool ReleaseOK();
  // GetDokNr with the default pattern, then ReleaseOK; date 0 means now.
  bool GetNewDokNR(int32_t DokTyp, int32_t DokSubTyp, TDateTime DataDokumentu);

  // Gives back the number the last ReleaseOK stored, only while it is still
  // the counter's last number (no station took one since) and only once;
  // false otherwise, or when the row has gone.
  bool DecDokNR();
  // The same for the counter of that type, subtype and year: only the
  // number this module last stored there, while still the last one.
  bool DecDokNrByTypAndData(int32_t aTypDok, int32_t aSubTypDok, int32_t aRok);

  void ClearProperty();
  static TDateTime CurrentDate();
  static int32_t CurrentYear();

  // The formatted number; raises EDokNrGenerator above 20 characters.
  std::string DokNR() const;
  int32_t DokBaseNr() const { return FDokBaseNr; }
  int32_t DokBaseYear() const { return FDokBaseYear; }
  TDokRodzaj DokRodzaj() const { return FDokRodzaj; }
  int32_t DokID() const { return FDokID; }
  TStanDok StanDok() const { return FStanDok; }
  static uint16_t NumerStacji();
  static std::string DefPattern();
  const std::string& Format() const { return FFormat; }
  void SetFormat(const std::string& value) { FFormat = value; }
  // A highest number for the next store (0: none): a number above it
  // becomes 1. Cleared by each store.
  int32_t MaxDokNR() const { return FMaxDokNR; }
  void SetMaxDokNR(int32_t value) { FMaxDokNR = value; }
  TOraSession* OraSession() const;
  void SetOraSession(TOraSession* value);

 private:
  // Finds (creating when missing) the counter row and loads it; see the
  // source for the steps.
  bool LocateCounter(int32_t DokTyp, int32_t DokSubTyp, int32_t Year, bool PastYear);
  void LoadRow(TOraQuery* q);
  bool InsertRow(TOraSQL* sql, int32_t DokTyp, int32_t DokSubTyp, int32_t BaseNr, const std::string& DokNr,
                 int32_t Rodzaj, int32_t Rok, TStanDok Stan, const std::string& Pattern);

  std::string FFormat;
  int32_t FDokBaseNr = 0;
  int32_t FDokBaseYear = 0;
  int32_t FDokID = 0;
  int32_t FDokTyp = 0;
  int32_t FDokSubTyp = 0;
  TDokRodzaj FDokRodzaj = dokRodzaj_ROK;
  TDateTime FDokData = 0;
  TStanDok FStanDok = Stan_RokBiezacy;
  std::string FPattern;
  int32_t FMaxDokNR = 0;
  // The number the last ReleaseOK stored on FDokID, until given back (0: none).
  int32_t FStoredNr = 0;
};

namespace tarv::doknr {
// A failed numbering step gives back the lock it took itself (it found the
// session with nothing pending); the caller's transaction and pending work
// are left as they are. For the numbering units only.
class OwnLock {
 public:
  explicit OwnLock(TOraSession* s);
  void Release() noexcept;

 private:
  TOraSession* s_;
  bool ours_;
};
}  // namespace tarv::doknr

// Unit load and unload: the numbering log, the default pattern ("%n/%r"
// until the first module reads the settings) and the station number.
void DokNrGenDmInitialization();
void DokNrGenDmFinalization();
