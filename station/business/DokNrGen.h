#pragma once
// The document-number generator the business modules call: a thin layer over
// the numbering module (DokNrGenDm.h, which explains counters, years,
// patterns and transactions), with result codes instead of booleans, and two
// plain counters.
//
// Results: 1 done, 8 no counter row.
//
// Taking a number for a document:
//   TDokNrGen gen(session);
//   std::string nr;
//   if (gen.GetNewDokNr(typ, subtyp, nr, dataDokumentu) == 1) ... nr is stored
// or in two steps, GetDokNr (a proposal) then ReleaseOK, whose DokNr is the
// number actually stored. Inside the caller's StartTransaction the number
// belongs to that transaction (see DokNrGenDm.h).
//
// Plain counters (GetDokNrTrelmo/ReleaseOKTrelmo, GetDokNrWeskol/
// ReleaseOKWeskol): a counter row per subtype (or terminal) of their own
// type, no years, no pattern; the number wraps to 1 above 9999 and 99999.
//
// Thread use: as the module's.
#include <cstdint>
#include <string>

#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "station/business/DokNrGenDm.h"

// The document types of the plain counters. The system documents none for
// them; these are ours, away from the types of real documents.
inline constexpr int32_t kDokTypTrelmo = 1001;
inline constexpr int32_t kDokTypWeskol = 1002;

class TDokNrGen {
 public:
  // Create: on the session of the host's main data module (none inside the
  // plug-ins: the module then has no session and every call raises).
  TDokNrGen();
  // CreateSession: on aSession.
  explicit TDokNrGen(TOraSession* aSession);
  ~TDokNrGen();
  TDokNrGen(const TDokNrGen&) = delete;
  TDokNrGen& operator=(const TDokNrGen&) = delete;

  // A proposal (nothing stored): DokNr the formatted number, DokID the
  // counter row. DataDokumentu 0 means now.
  int GetDokNr(int32_t DokTyp, int32_t DokSubTyp, std::string& DokNr, int32_t& DokID, TDateTime DataDokumentu = 0);
  // The same with a pattern for this number (a counter's own PATTERN wins).
  int GetDokNrEx(int32_t DokTyp, int32_t DokSubTyp, const std::string& Pattern, std::string& DokNr, int32_t& DokID,
                 TDateTime DataDokumentu = 0);
  // Stores the next number of the counter of the last GetDokNr (DokID is not
  // used) and gives it formatted in DokNr.
  int ReleaseOK(std::string& DokNr, int32_t DokID);
  // A non-empty Format formats the stored number instead.
  int ReleaseOKEx(const std::string& Format, std::string& DokNr, int32_t DokID);
  // Proposal and store in one: the plain number, the formatted one, or the
  // formatted one for a document date.
  int GetNewDokNr(int32_t DokTyp, int32_t DokSubTyp, int32_t& DokNr);
  int GetNewDokNr(int32_t DokTyp, int32_t DokSubTyp, std::string& DokNr);
  int GetNewDokNr(int32_t DokTyp, int32_t DokSubTyp, std::string& DokNr, TDateTime DataDokumentu);
  // Does nothing: a proposal takes nothing.
  void ReleaseCancel(int32_t DokID);
  // See TdmDokNR::DecDokNrByTypAndData.
  bool DecDokNrByTypAndData(int32_t aTypDok, int32_t aSubTypDok, int32_t aRok);

  // Plain counters: the proposal (result 1), then the store by row id
  // (result 1; EDokNrGenerator when the row has gone).
  int GetDokNrTrelmo(int32_t aSubTyp, std::string& DokNr, int32_t& DokID);
  int ReleaseOKTrelmo(std::string& DokNr, int32_t DokID);
  int GetDokNrWeskol(int32_t aSubTyp, std::string& DokNr, int32_t& DokID);
  int ReleaseOKWeskol(std::string& DokNr, int32_t DokID);

  ComponentPtr<TdmDokNR> DM;
  uint16_t NrStacji = 0;
  TOraSession* OraSession = nullptr;

 private:
  int GetPlain(int32_t DokTyp, int32_t Wrap, int32_t aSubTyp, std::string& DokNr, int32_t& DokID);
  int ReleasePlain(int32_t Wrap, std::string& DokNr, int32_t DokID);
};
