/*
 * Prints a card terminal's answer as a confirmation, in one of three layouts. SetParams copies the
 * caller's record, and the later calls work from that copy alone. BeginBlock picks the parts of
 * the template that suit the answer, returning true to leave a block out, while GetStringForToken
 * supplies the text for each field code. The card number passes through MaskedCardNumber on its
 * way to the paper.
 */
#include "station/printouts/PTPotwZapKartaPlat.h"

#include <algorithm>

#include "common/Types_.h"
#include "platform/win/Clock.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/print/TempImg.h"

namespace {

bool IsCardDigit(char c) { return c >= '0' && c <= '9'; }

// What terminals put in place of the digits they hide.
bool IsCardMaskChar(char c) { return c == '*' || c == 'X' || c == 'x'; }

// The most a masked card number may show: its first six and last four digits.
constexpr long kMaskedShowsAtMost = 10;

}  // namespace

// Sixteen digits in "6789 1234 5678 9012" leave twelve to hide, which gives "**** **** **** 9012".
// Mask characters don't count as digits: "123456XX12345678" shows fourteen, too many to pass as
// already masked, so the first ten are hidden and "******XX****5678" comes out. A number of four
// digits or fewer is returned unchanged.
std::string MaskedCardNumber(const std::string& NrKarty) {
  const auto digits = std::count_if(NrKarty.begin(), NrKarty.end(), IsCardDigit);
  if (digits <= kMaskedShowsAtMost && std::any_of(NrKarty.begin(), NrKarty.end(), IsCardMaskChar)) return NrKarty;
  std::string out = NrKarty;
  // Separators, blanks and line ends stay where they are; only digits count.
  auto left = digits - 4;
  // The count is signed, so with fewer than four digits it starts below zero and the loop stops at
  // once.
  for (char& c : out) {
    if (left <= 0) break;
    if (IsCardDigit(c)) {
      c = '*';
      --left;
    }
  }
  return out;
}

// The whole record is copied, strings included, so the caller may release it as soon as this
// returns.
bool TPotwZapKartaPlatTemplate::SetParams(void* Data) {
  if (Data == nullptr) return false;
  Dane = *static_cast<TPSPotwZapKartaPlat*>(Data);
  return true;
}

void TPotwZapKartaPlatTemplate::GetStringForToken(TFieldToken* Token) {
  const TPSPotwZapKartaPlat& d = Dane;
  std::string s;
  switch (TokenCode(Token->Name)) {
    case 10: s = d.Ajent.empty() ? GetAjentDane(0) : d.Ajent; break;
    // A date before the year 2000 counts as not set, which includes the record's default of 0. The
    // field then shows today's date without a time, in the packed form YYYYMMDD.
    case 13:
      if (d.DataAutoryzacji >= EncodeDate(2000, 1, 1)) {
        s = FmtDataCzas(d.DataAutoryzacji);
      } else {
        TData today{};
        PackedToday(today);
        FormatPackedDate("YYYYMMDD", today, s);
      }
      break;
    // Numbers below 1 print nothing; block 800 is left out under the same condition, so the two
    // tests must stay in step.
    case 15: s = d.NrKolejnyWydruku > 0 ? FormatFloat(",0", d.NrKolejnyWydruku) : std::string(); break;
    case 20: s = d.KasaNr; break;
    case 21: s = d.KasjerNr; break;
    case 30: s = FormatFloat(",0", d.NrTransWsys); break;
    case 40: s = d.kpTerminalID; break;
    case 41: s = d.kpMerchantID; break;
    case 50: s = d.kpNazwaKarty; break;
    case 60: s = MaskedCardNumber(d.kpNrKarty); break;
    // The expiry date stays off the customer's paper.
    case 61: break;
    case 70: s = "(" + d.MCX_AuthCodeSource + ") " + d.kpKodAutoryzacji; break;
    case 80: s = FmtKwota(d.Kwota) + " PLN"; break;
    case 90: s = d.HostMsg; break;
    case 100: s = d.MCX_TicketTrNumber; break;
    case 110: s = d.MCX_EncryptedPANnumber; break;
    case 120: s = d.MCX_EMV_AppIdentifier_AID; break;
    case 130: s = d.MCX_AuthMsgNo; break;
    case 140: s = d.MCX_EMVcardTransCount_ACT; break;
    case 150: s = d.MCX_EMVtranCryptogram_TC; break;
    default: break;
  }
  Token->SetString(s);
}

// The blocks that test InfoNapis exclude one another: with ptpsit_Odmowa only block 400 of that
// group is printed, and 300, 900, 1000, 2100, 2200 and 2300 are left out. ptpsit_PinOK matches
// none of them. The other tests drop a block whose value is missing or whose flag doesn't apply,
// so that no label is printed without its value.
bool TPotwZapKartaPlatTemplate::BeginBlock(TBlockToken* Token) {
  const TPSPotwZapKartaPlat& d = Dane;
  switch (TokenCode(Token->Name)) {
    // Code 0 is left out, whereas a code not listed here is printed.
    case 0: return true;
    case 100: return !d.kpPinBylWymagany;
    case 200: return !d.AutoryzacjaReczna;
    case 300: return d.InfoNapis != ptpsit_TrAnulowana;
    case 400: return d.InfoNapis != ptpsit_Odmowa;
    case 900: return d.InfoNapis != ptpsit_Rezygnacja;
    case 1000: return d.InfoNapis != ptpsit_TrOdrzucona;
    case 2200: return d.InfoNapis != ptpsit_KartaNiewazna;
    case 2300: return d.InfoNapis != ptpsit_zlyNumerPIN;
    case 2100: return d.InfoNapis != ptpsit_none;
    case 500: return d.HostMsg.empty();
    case 600: return d.NrTransWsys <= 0;
    case 700: return d.MCX_TicketTrNumber.empty();
    case 800: return d.NrKolejnyWydruku <= 0;
    // The code must read as a positive whole number for its block to appear. Letters, as in
    // "AB12C3", fall back to 0 and leave the block out, and so does "000000".
    case 1100: return StrToIntDef(d.kpKodAutoryzacji, 0) <= 0;
    case 2400: return !d.MCX_RachunekDlaKlienta;
    case 2500: return d.MCX_EMVcardTransCount_ACT.empty();
    case 2600: return d.MCX_EMVtranCryptogram_TC.empty();
    default: return false;
  }
}

namespace {

uint16_t BuildPotwZapKartaPlat(uint16_t ID, ObjectPtr<TPrintTemplate>& nPrintTemplate,
                               ObjectPtr<TTemplateImage>& nTemplateImage,
                               ObjectPtr<TTokensFactory>& nTemplateControl) {
  // Any ID other than 189 and 206 gets the plain template, so a further layout needs its own case
  // here as well as a registration.
  const std::string name = ID == 189 ? "MCXPotwZapKartaPlat" : ID == 206 ? "MCXPotwZapKartaPlatF" : "PotwZapKartaPlat";
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TPotwZapKartaPlatTemplate(ID, PrintEngine)),
                            name + ".IMA", name + ".TOK", nPrintTemplate, nTemplateImage, nTemplateControl);
}

}  // namespace

void PTPotwZapKartaPlatInitialization() {
  RegisterPrintTemp(106, BuildPotwZapKartaPlat);
  RegisterPrintTemp(189, BuildPotwZapKartaPlat);
  RegisterPrintTemp(206, BuildPotwZapKartaPlat);
}
