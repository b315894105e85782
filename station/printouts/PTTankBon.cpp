/*
 * Prints one voucher record supplied by the caller, without running a query. SetParams copies the
 * record, and GetStringForToken then answers numbered tokens from that copy, from the clock or
 * from the shared document texts. The initialization ties printout 132 to a builder that joins the
 * template with its image and token files.
 */
#include "station/printouts/PTTankBon.h"

#include "platform/vcl/Utf8.h"
#include "platform/win/Clock.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/print/TempImg.h"

// Works on code points, so a multi-byte character is not split. "AW12" becomes "A W1 2": no blank
// after the "W" or at the end.
std::string SpacedBonCode(const std::string& Code) {
  const std::u32string chars = tarv::Utf8ToU32(Code);
  std::u32string out;
  for (size_t i = 0; i < chars.size(); ++i) {
    out += chars[i];
    if (i + 1 < chars.size() && chars[i] != U'W') out += U' ';
  }
  return tarv::U32ToUtf8(out);
}

bool TTankBonTemplate::SetParams(void* Data) {
  if (Data == nullptr) return false;
  // Data must point to a TRecTankBon, as the cast is unchecked.
  Bon = *static_cast<TRecTankBon*>(Data);
  return true;
}

void TTankBonTemplate::GetStringForToken(TFieldToken* Token) {
  switch (TokenCode(Token->Name)) {
    case 10: Token->SetString(GetAjentDane(0)); break;
    case 13: Token->SetString(GetDokumentyMiasto() + " " + FmtData(Now())); break;
    case 15: Token->SetString(FmtDataCzas(Bon.DataOD)); break;
    case 16: Token->SetString(FmtDataCzas(Bon.DataDO)); break;
    case 20: Token->SetString(Bon.Bon); break;
    case 30: Token->SetString(SpacedBonCode(Bon.BonStr.empty() ? Bon.Bon : Bon.BonStr)); break;
    case 40: Token->SetString(FmtKwota(Bon.WartoscBonu)); break;
    case 50: Token->SetString(Bon.Numer); break;
    default: break;
  }
}

namespace {

uint16_t BuildTankBon(uint16_t ID, ObjectPtr<TPrintTemplate>& nPrintTemplate, ObjectPtr<TTemplateImage>& nTemplateImage,
                      ObjectPtr<TTokensFactory>& nTemplateControl) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TTankBonTemplate(ID, PrintEngine)), "TankBon.IMA",
                            "TankBon.TOK", nPrintTemplate, nTemplateImage, nTemplateControl);
}

}  // namespace

void PTTankBonInitialization() { RegisterPrintTemp(132, BuildTankBon); }
