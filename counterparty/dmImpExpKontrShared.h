#pragma once
// What the counterparty worker's sources share: row helpers, the step
// texts and the step routine. Not for use outside the worker.
#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "counterparty/dmImpExpKontr.h"

namespace impexpkontr {

using tarv::ora::CloseOnExit;

inline constexpr const char* kDoCentrali = "DoCentrali";
inline constexpr const char* kModul = "ImpKontrahenci";

// Owners of codes (TableID).
inline constexpr int32_t kKodKierowcy = 80;
inline constexpr int32_t kKodAuta = 81;
inline constexpr int32_t kKodKontrahenta = 1;

// Opcje bits the head office decides; the others are the station's own.
inline constexpr uint32_t kOpcjeZCentrali = 1u | 2u | 8u | 16u | 64u | 128u | 256u | 1024u | 2048u | 4096u | 32768u |
                                     65536u | 131072u | 1048576u | 2097152u;
// Opcje bit of a fleet customer.
inline constexpr uint32_t kOpcjeFlota = 32u;

inline int32_t Int(TDataSet* ds, const char* name) { return ds->FieldByName(name)->AsInteger(); }
inline std::string Str(TDataSet* ds, const char* name) { return ds->FieldByName(name)->AsString(); }
inline std::string Num(int64_t v) { return std::to_string(v); }

inline void SetInt(TDataSet* ds, const char* name, int64_t v) { ds->FieldByName(name)->SetAsInteger(v); }
inline void SetStr(TDataSet* ds, const char* name, const std::string& v) { ds->FieldByName(name)->SetAsString(v); }
// dst.to := src.from, as the value stands (dates, NULL).
inline void CopyValue(TDataSet* dst, const char* to, TDataSet* src, const char* from) {
  dst->FieldByName(to)->SetValue(src->FieldByName(from)->Value());
}
inline void CopyInt(TDataSet* dst, const char* to, TDataSet* src, const char* from) { SetInt(dst, to, Int(src, from)); }
inline void CopyStr(TDataSet* dst, const char* to, TDataSet* src, const char* from) { SetStr(dst, to, Str(src, from)); }

// Change times are whole seconds on both sides.
inline bool SameTime(TDateTime a, TDateTime b) { return std::llround(a * 86400.0) == std::llround(b * 86400.0); }

inline std::string DataCzas(TDateTime t) { return FormatDateTime("yyyy.mm.dd hh:nn:ss", t); }

// Drops a pending edit or insert; a data set already in browse mode keeps its row.
inline void CancelRow(TDataSet* ds) {
  try {
    if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
  } catch (...) {
  }
}

// Writes one row of ds: edits the row it holds (edit) or inserts one whose
// key, when named, is 0 for the database to number; fill copies the values
// and may return false to cancel the row instead of posting it. A failure
// cancels the row and raises again.
template <class Fill>
void WriteRow(TDataSet* ds, bool edit, const char* key, Fill&& fill) {
  try {
    if (edit) {
      ds->Edit();
    } else {
      ds->Insert();
      if (key != nullptr) ds->FieldByName(key)->SetAsInteger(0);
    }
    bool post = true;
    if constexpr (std::is_void_v<std::invoke_result_t<Fill>>) {
      fill();
    } else {
      post = fill();
    }
    if (post) {
      ds->Post();
    } else {
      ds->Cancel();
    }
  } catch (...) {
    CancelRow(ds);
    throw;
  }
}

// Reopens a query on the rows of that identifier (0: none at the station).
inline void OpenById(TOraQuery* q, const char* param, int32_t id) {
  q->Close();
  q->ParamByName(param)->SetAsInteger(id);
  q->Open();
}

// Opens q for one key; true when it found the row.
inline bool FoundById(TOraQuery* q, const char* param, int32_t id) {
  OpenById(q, param, id);
  return !q->IsEmpty();
}

// The ID of the first row a station query returns for these values; 0 when none.
inline int32_t FirstID(TOraQuery* q, const std::vector<std::pair<const char*, OraArg>>& params) {
  CloseOnExit closer(q);
  q->Close();
  for (const auto& [name, value] : params) q->ParamByName(name)->SetValue(value.Value());
  q->Open();
  return q->IsEmpty() ? 0 : q->FieldByName("ID")->AsInteger();
}

// The normalised-name expression both sides compute.
inline std::string Rep(const std::string& column, const char* removed = "A -.,\"") {
  return "translate(nvl(" + column + ",''),'" + removed + "','A')";
}


// ---- upload

inline constexpr const char* kModulExp = "ExpKontrahenci";
// Station counterparties whose Data was empty are marked with this date, so
// that the next upload selects them.
inline const TDateTime kDaleko = EncodeDate(2080, 1, 1);
// Opcje bits of a counterparty that the station decides in its history row.
inline constexpr uint32_t kOpcjeZeStacji = 0x8000u | 0x10000u | 0x20000u | 0x200000u;

inline void SetParamInt(TOraQuery* q, const char* name, int64_t v) { q->ParamByName(name)->SetAsInteger(v); }
inline void SetParamStr(TOraQuery* q, const char* name, const std::string& v) { q->ParamByName(name)->SetAsString(v); }
inline void SetParamValue(TOraQuery* q, const char* name, TDataSet* src, const char* from) {
  q->ParamByName(name)->SetValue(src->FieldByName(from)->Value());
}

// A station table the upload links back to head-office records, with the
// statement that does it (:CentralaID, :Data, :ID), under the name the head
// office records its links by.
struct LinkBack {
  const char* tabela;
  const char* key;
  const char* column;  // the station row's head-office identifier
  const char* sql;
};
inline constexpr LinkBack kLinkGrupy{"GrupyKontrah", "GK_ID", "CentralaID",
                                     "update GrupyKontrah set CentralaID = :CentralaID, Data = :Data where GK_ID = :ID"};
inline constexpr LinkBack kLinkKontrah{
    "Kontrahent", "ID", "CentralaID",
    "update Kontrahent set CentralaID = :CentralaID, OstatniaModyfik = :Data, Data = :Data where ID = :ID"};
inline constexpr LinkBack kLinkAuto{"Auto", "ID", "CentralaID",
                                    "update Auto set CentralaID = :CentralaID, Data = :Data where ID = :ID"};
inline constexpr LinkBack kLinkKod{"KodKreskowy", "ID", "CentralaID",
                                   "update KodKreskowy set CentralaID = :CentralaID, Data = :Data where ID = :ID"};
inline constexpr LinkBack kLinkOdbiorca{"Odbiorca", "ID", "CID",
                                        "update Odbiorca set CID = :CentralaID, Data = :Data where ID = :ID"};
inline constexpr const LinkBack* kLinkBacks[] = {&kLinkGrupy, &kLinkKontrah, &kLinkAuto, &kLinkKod, &kLinkOdbiorca};

}  // namespace impexpkontr

struct TdmImpExpKontr::StepTexts {
  std::string notConnected;
  std::string start;  // empty: no start line
  bool startStamp = false;
  std::string commitStart;  // empty: no commit lines
  std::string commitOk;
  std::string errorPrefix;
  bool errorStamp = false;
  // The databases the step writes; with both, the head office commits
  // first, then the station.
  enum class Writes { Station, Both, Centrala } writes = Writes::Station;
  // Logged in place of the error prefix and the message when set; the
  // error text still carries the message.
  std::string errorLine = {};
};

// A dictionary step: a whole station table searched in memory by the
// head-office key, else among unlinked rows by the normalised name.
struct TdmImpExpKontr::DictSpec {
  StepTexts texts;
  TOraQuery* TdmImpExpKontr::*C;
  TOraQuery* TdmImpExpKontr::*L;
  const char* hoKey;      // head-office key, becomes CentralaID
  const char* localKey;   // station identifier, 0 on insert
  const char* localName;  // normalised station name
  bool ignoreCase;
  // Which head-office rows are written.
  enum class Write {
    Always,
    // An inactive row the station never had is not created.
    FoundOrActive,
    // A linked row is rewritten only when the head office changed it.
    ChangedWhenLinked,
  } write;
  // What is copied besides CentralaID and Data; from nullptr: a constant.
  struct Copy {
    const char* to;
    const char* from;
    enum class Kind { Int, Str } kind;
  };
  std::vector<Copy> copies;
};

template <class Body>
void TdmImpExpKontr::RunStep(const StepTexts& texts, Body&& body) {
  if (!ConnectedToDB()) {
    IsOK = false;
    FStepSkipped = true;
    AddErrorMsg(texts.notConnected);
    return;
  }
  if (!texts.start.empty()) MakeLog(texts.start, texts.startStamp);
  std::vector<TOraSession*> sessions;
  if (texts.writes != StepTexts::Writes::Station) sessions.push_back(OraSessionCentrala);
  if (texts.writes != StepTexts::Writes::Centrala) sessions.push_back(OraSessionLocal);
  auto rollback = [&sessions] {
    for (TOraSession* s : sessions) {
      try {
        s->Rollback();
      } catch (...) {
        // A lost connection has rolled back on its own.
      }
    }
  };
  try {
    for (TOraSession* s : sessions) s->StartTransaction();
    // The body may set the commit texts once it knows its counts.
    StepTexts done = texts;
    body(done);
    if (!done.commitStart.empty()) MakeLog(done.commitStart, true);
    for (TOraSession* s : sessions) s->Commit();
    if (!done.commitOk.empty()) MakeLog(done.commitOk, true);
    NotifyWatchDog();
  } catch (const Exception& e) {
    IsOK = false;
    MakeLog(texts.errorLine.empty() ? texts.errorPrefix + e.Message() : texts.errorLine, texts.errorStamp);
    AddErrorMsg(texts.errorPrefix + e.Message());
    rollback();
    throw;
  } catch (...) {
    rollback();
    throw;
  }
}
