/*
 * Fills the prize-issue document from a single database row. SetParams stores the document ID,
 * OpenData creates the data module and opens its query for that ID, and the block and token
 * methods read the current row until CloseData releases the module. They use dm without checking
 * it, so they may run only between OpenData and CloseData.
 */
#include "station/printouts/PTKeltPktDokWydNagr.h"

#include "common/TarvConst.h"
#include "platform/win/Clock.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintTempList.h"

namespace {

constexpr int32_t kDokTypWydanieNagrody = 36;

uint16_t BuildDokwydNagrody(uint16_t PrintTemplateID, ObjectPtr<TPrintTemplate>& nPrintTemplate,
               ObjectPtr<TTemplateImage>& nTemplateImage, ObjectPtr<TTokensFactory>& nTemplateControl) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TDokwydNagrodyTemplate(PrintTemplateID, PrintEngine)),
                            "DokwydNagrody.IMA", "DokwydNagrody.TOK", nPrintTemplate, nTemplateImage,
                            nTemplateControl);
}

}  // namespace

bool TDokwydNagrodyTemplate::SetParams(void* Data) {
  // The ID is copied here, so the caller's 32-bit variable need not outlive the call.
  if (!Data) return false;
  WydanieID = *static_cast<int32_t*>(Data);
  return true;
}

void TDokwydNagrodyTemplate::OpenData() {
  dm = CreateOwnerless<TdmKeltPkt>();
  TSmartQuery* q = dm->sqWydanie;
  q->Close();
  // The statement is put back to its base text before the condition is appended. The parameter set
  // below belongs to that condition, so it can be bound only after AddWhere.
  q->RestoreSQL();
  q->AddWhere(" KELTPKTWYDANIEID = :KELTPKTWYDANIEID");
  q->ParamByName("KELTPKTWYDANIEID")->SetAsInteger(WydanieID);
  q->Open();
}

void TDokwydNagrodyTemplate::CloseData() { dm.reset(); }

bool TDokwydNagrodyTemplate::BeginBlock(TBlockToken* Token) {
  switch (TokenCode(Token->Name)) {
    // True skips the block. A state of 5 has bit 0 set, so the notice prints; a state of 4 gives 0
    // and the notice is skipped.
    case 555: return (dm->sqWydanie->FieldByName("STANDOKWYD")->AsLargeInt() & 1) == 0;
    case 702: return true;
    default: return false;
  }
}

// True ends a block's loop, so each block runs once for the single row.
bool TDokwydNagrodyTemplate::NextRecord(TBlockToken* /*Token*/) { return true; }

void TDokwydNagrodyTemplate::GetStringForToken(TFieldToken* Token) {
  TSmartQuery* q = dm->sqWydanie;
  auto text = [q](const char* name) { return q->FieldByName(name)->AsString(); };
  auto number = [q](const char* name) { return q->FieldByName(name)->AsLargeInt(); };
  std::string value;
  switch (TokenCode(Token->Name)) {
    case 10: value = GetAjentDane(q->FieldByName("KONTRAHID")->AsInteger()); break;
    case 13: value = GetDokumentyMiasto() + " " + FormatDateTime("YYYYMMDD", Now()); break;
    case 20: value = GetDostawcaDane(q->FieldByName("KONTRAHID")->AsInteger()); break;
    case 30: {
      std::string nazwa;
      GetDokTypNazwa(kDokTypWydanieNagrody, nazwa);
      value = nazwa + " Nr " + text("NRDOK");
      break;
    }
    case 50: value = FormatDateTime("YYYY-MM-DD", q->FieldByName("DATAWYD")->AsDateTime()); break;
    case 90: value = text("NAZWANAGRODY"); break;
    case 100: value = std::to_string(number("ILOSC")); break;
    case 110: value = std::to_string(number("PUNKTY")); break;
    // Multiplied as 64-bit integers: 3 pieces at 250 points print 750.
    case 120: value = std::to_string(number("ILOSC") * number("PUNKTY")); break;
    case 400: value = GetUzytkownikNazwa(q->FieldByName("UZYTKOWNIKID")->AsInteger()); break;
    case 410: value = text("ODBIORCADOK"); break;
    case 901: value = text("NRKARTY"); break;
    case 902: value = "-"; break;
    default: break;
  }
  Token->SetString(value);
}

void PTKeltPktDokWydNagrInitialization() { RegisterPrintTemp(kPrintDokwydNagrody, BuildDokwydNagrody); }

void PTKeltPktDokWydNagrFinalization() {}
