/*
 * Hands out document numbers in two steps: a Get call proposes a number, and a Release call
 * confirms it. Most calls go to DM, which keeps the current document between the two steps, so
 * both must be made on the same object. The Trelmo and Weskol pairs bypass DM and work directly on
 * DokNrGnr, carrying the counter's row from one step to the other in DokID. Outcomes come back as
 * kDone or kNoCounter, though a plain release raises when its row is missing.
 */
#include "station/business/DokNrGen.h"

#include "common/dmMainODAC.h"
#include "platform/ora/DataSet.h"
#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSQL.h"

namespace {

constexpr int kDone = 1;
constexpr int kNoCounter = 8;

int Result(bool ok) { return ok ? kDone : kNoCounter; }

// The number after last; above wrap (a counter at the top of 32 bits too) 1.
int32_t NextPlainNumber(int32_t last, int32_t wrap) {
  // Computed in 64 bits so that a counter at 2147483647 cannot overflow. With wrap 9999, a last
  // number of 9998 gives 9999, and 9999 gives 10000, which is above wrap and so becomes 1.
  const int64_t next = int64_t{last} + 1;
  return next > wrap ? 1 : static_cast<int32_t>(next);
}

}  // namespace

TDokNrGen::TDokNrGen() : TDokNrGen(dmMainODAC ? dmMainODAC->OraSession : nullptr) {}

TDokNrGen::TDokNrGen(TOraSession* aSession)
    : DM(Create<TdmDokNR>(nullptr, aSession)), NrStacji(TdmDokNR::NumerStacji()), OraSession(aSession) {}

TDokNrGen::~TDokNrGen() = default;

int TDokNrGen::GetDokNr(int32_t DokTyp, int32_t DokSubTyp, std::string& DokNr, int32_t& DokID,
                        TDateTime DataDokumentu) {
  return GetDokNrEx(DokTyp, DokSubTyp, "", DokNr, DokID, DataDokumentu);
}

int TDokNrGen::GetDokNrEx(int32_t DokTyp, int32_t DokSubTyp, const std::string& Pattern, std::string& DokNr,
                          int32_t& DokID, TDateTime DataDokumentu) {
  // DokNr and DokID are overwritten even when DM reports failure, so callers must check the result
  // before using them.
  const bool ok = DM->GetDokNr(DokTyp, DokSubTyp, Pattern, DataDokumentu);
  DokNr = DM->DokNR();
  DokID = DM->DokID();
  return Result(ok);
}

int TDokNrGen::ReleaseOK(std::string& DokNr, int32_t DokID) { return ReleaseOKEx("", DokNr, DokID); }

// Confirms whatever document DM currently holds; the ID passed in plays no part. On failure DokNr
// keeps the caller's value.
int TDokNrGen::ReleaseOKEx(const std::string& Format, std::string& DokNr, int32_t /*DokID*/) {
  if (!Format.empty()) DM->SetFormat(Format);
  if (!DM->ReleaseOK()) return kNoCounter;
  DokNr = DM->DokNR();
  return kDone;
}

// Returns the bare base number instead of the formatted text, and passes 0 as the document date.
int TDokNrGen::GetNewDokNr(int32_t DokTyp, int32_t DokSubTyp, int32_t& DokNr) {
  const bool ok = DM->GetNewDokNR(DokTyp, DokSubTyp, 0);
  DokNr = DM->DokBaseNr();
  return Result(ok);
}

int TDokNrGen::GetNewDokNr(int32_t DokTyp, int32_t DokSubTyp, std::string& DokNr) {
  return GetNewDokNr(DokTyp, DokSubTyp, DokNr, 0);
}

int TDokNrGen::GetNewDokNr(int32_t DokTyp, int32_t DokSubTyp, std::string& DokNr, TDateTime DataDokumentu) {
  const bool ok = DM->GetNewDokNR(DokTyp, DokSubTyp, DataDokumentu);
  DokNr = DM->DokNR();
  return Result(ok);
}

void TDokNrGen::ReleaseCancel(int32_t /*DokID*/) {}

bool TDokNrGen::DecDokNrByTypAndData(int32_t aTypDok, int32_t aSubTypDok, int32_t aRok) {
  return DM->DecDokNrByTypAndData(aTypDok, aSubTypDok, aRok);
}

int TDokNrGen::GetDokNrTrelmo(int32_t aSubTyp, std::string& DokNr, int32_t& DokID) {
  // The limit must match the one in ReleaseOKTrelmo, or the proposed and confirmed numbers would
  // differ at the wrap.
  return GetPlain(kDokTypTrelmo, 9999, aSubTyp, DokNr, DokID);
}

int TDokNrGen::ReleaseOKTrelmo(std::string& DokNr, int32_t DokID) { return ReleasePlain(9999, DokNr, DokID); }

int TDokNrGen::GetDokNrWeskol(int32_t aSubTyp, std::string& DokNr, int32_t& DokID) {
  return GetPlain(kDokTypWeskol, 99999, aSubTyp, DokNr, DokID);
}

int TDokNrGen::ReleaseOKWeskol(std::string& DokNr, int32_t DokID) { return ReleasePlain(99999, DokNr, DokID); }

// Proposes the next number without advancing the counter, so two stations may be shown the same
// one; ReleasePlain settles which number each gets.
int TDokNrGen::GetPlain(int32_t DokTyp, int32_t Wrap, int32_t aSubTyp, std::string& DokNr, int32_t& DokID) {
  auto read = CreateOwnerless<TOraQuery>();
  read->Session = OraSession;
  read->ReadOnly = true;
  read->SQL = "select ID, DokBaseNr from DokNrGnr where DokTyp = :DokTyp and DokSubTyp = :DokSubTyp";
  auto open = [&] {
    read->Close();
    read->ParamByName("DokTyp")->SetAsInteger(DokTyp);
    read->ParamByName("DokSubTyp")->SetAsInteger(aSubTyp);
    read->Open();
    return !read->IsEmpty();
  };
  tarv::ora::CloseOnExit closeRead(read.get());
  if (!open()) {
    // Yields to a row another station made since it was looked for.
    auto insert = CreateOwnerless<TOraSQL>();
    insert->Session = OraSession;
    insert->SQL =
        "insert into DokNrGnr(ID, DokTyp, DokSubTyp, DokBaseNr, Stan) select :ID, :DokTyp, :DokSubTyp, 0, 0 "
        "from DUAL where not exists (select 1 from DokNrGnr where DokTyp = :DokTyp and DokSubTyp = :DokSubTyp)";
    insert->ParamByName("ID")->SetAsInteger(0);
    insert->ParamByName("DokTyp")->SetAsInteger(DokTyp);
    insert->ParamByName("DokSubTyp")->SetAsInteger(aSubTyp);
    insert->Execute();
    // Reopening picks up the row whichever station inserted it, along with the ID it really holds.
    if (!open()) return kNoCounter;
  }
  const int32_t number = NextPlainNumber(read->FieldByName("DokBaseNr")->AsInteger(), Wrap);
  DokID = read->FieldByName("ID")->AsInteger();
  DokNr = std::to_string(number);
  return kDone;
}

int TDokNrGen::ReleasePlain(int32_t Wrap, std::string& DokNr, int32_t DokID) {
  tarv::doknr::OwnLock own(OraSession);
  try {
    auto locked = CreateOwnerless<TOraQuery>();
    locked->Session = OraSession;
    // The row lock makes a concurrent release of the same counter wait, so two releases cannot
    // both read the same last number.
    locked->SQL = "select DokTyp, DokSubTyp, DokBaseNr from DokNrGnr where ID = :ID for update";
    locked->ParamByName("ID")->SetAsInteger(DokID);
    locked->Open();
    if (locked->IsEmpty())
      throw EDokNrGenerator("Nie znaleziono rekordu dla identyfiaktora ID=" + std::to_string(DokID) + "!");
    // Counted again from the locked row, not taken from the proposal. If 42 was proposed after 41
    // and another station has since released 42, this call stores and returns 43.
    const int32_t number = NextPlainNumber(locked->FieldByName("DokBaseNr")->AsInteger(), Wrap);
    locked->Close();
    auto update = CreateOwnerless<TOraSQL>();
    update->Session = OraSession;
    update->SQL = "update DokNrGnr set DokBaseNr = :DokBaseNr where ID = :ID";
    update->ParamByName("DokBaseNr")->SetAsInteger(number);
    update->ParamByName("ID")->SetAsInteger(DokID);
    update->Execute();
    DokNr = std::to_string(number);
  } catch (...) {
    own.Release();
    throw;
  }
  return kDone;
}
