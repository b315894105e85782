/*
 * Turns codes and amounts into texts: VAT bits through a switch, document types through a table,
 * and amounts through whole-number rounding. The forms that return a string call the ones that
 * fill a parameter, so both give the same text. An unknown code yields "?" or an empty text, never
 * an error.
 */
#include "common/TarvConst.h"

#include <algorithm>
#include <array>

TDateTime VatZSymbolUntil = 0;

namespace {

struct DokTyp {
  int32_t code;
  const char* name;
};

// The search runs from the front and takes the first match, so rows may stand in any order but a
// repeated code would hide the later row. The array size has to match the rows: a count set too
// high compiles, but fills the rest with code 0 and a null name, which must not reach a
// std::string.
constexpr std::array<DokTyp, 40> kDokTypy = {{
    {1, "Faktura VAT"},
    {2, "Faktura VAT /U"},
    {3, "Wydanie zewnętrzne"},
    {4, "Rozchód wewnętrzny"},
    {5, "Przychód zewnętrzny"},
    {6, "Przesunięcie międzymagazynowe"},
    {8, "Wypłata z kasy"},
    {9, "Wpłata do kasy"},
    {10, "Faktura korygująca"},
    {11, "Rachunek korygujący"},
    {12, "Paragon"},
    {13, "Nota korygująca"},
    {14, "Transakcja"},
    {17, "Zwrot paragonu"},
    {18, "Rozchód"},
    {19, "Przychód"},
    {20, "Przesunięcie licznika sumujacego"},
    {21, "Przekroczenie maks. wielkości licznika sum."},
    {22, "Korekta dok. przychodu"},
    {23, "Zamówienie"},
    {25, "Raport D5"},
    {26, "Raport A1"},
    {27, "Dokument przeceny"},
    {28, "ID tankowania"},
    {29, "Korekta WZ"},
    {30, "Korekta RW"},
    {31, "Paragon anulowany"},
    {32, "Faktura VAT ZB."},
    {33, "Raport Kasowy"},
    {35, "Eftpos Procard Nr.Trans"},
    {36, "Wydanie nagrody"},
    {38, "Nota obciążeniowa"},
    {39, "Nota obc. - korekta"},
    {42, "Dokument akcyzowy"},
    {43, "Nr zamównienia"},
    {47, "Korekta surowców - rozchód"},
    {59, "Faktura proforma"},
    {63, "Przesunięcie międzymagazynowe surowców MM plus"},
    {64, "Przesunięcie międzymagazynowe surowców MM minus"},
    {65, "Anulowanie faktury"},
}};

}  // namespace

void GetVatSymbol(int32_t VatBit, TDateTime DocDate, std::string& S) {
  // Exactly one bit is expected; a combination such as 3 ends at "?".
  switch (VatBit) {
    case 1: S = "A"; break;
    case 2: S = "B"; break;
    case 4: S = "C"; break;
    case 8: S = "D"; break;
    case 16: S = "E"; break;
    case 32: S = "F"; break;
    case 64: S = DocDate != 0 && DocDate <= VatZSymbolUntil ? "Z" : "E"; break;
    case 128: S = "NP"; break;
    case 256: S = "G"; break;
    default: S = "?"; break;
  }
}

std::string GetVatSymbol(int32_t VatBit, TDateTime DocDate) {
  std::string s;
  GetVatSymbol(VatBit, DocDate, s);
  return s;
}

std::string FormatKwota(Currency Value) {
  // Whole hundredths, halves away from zero, then printed as units: exact,
  // where dividing a binary fraction by 100 could round a half the wrong way.
  const int64_t raw = Value.Raw();
  // Raw counts ten-thousandths, and integer division cuts toward zero, so the offset takes the
  // sign of the value. A Value of 0.5 has raw 5000, which becomes 10000 / 10000 = 1 and prints as
  // one hundredth of a unit; -0.5 gives -1 in the same way.
  const int64_t hundredths = (raw + (raw < 0 ? -5000 : 5000)) / 10000;
  return FormatCurr(",0.00", Currency::FromRaw(hundredths * 100));
}

void GetDokTypNazwa(int32_t TypDok, std::string& S) {
  auto it = std::find_if(kDokTypy.begin(), kDokTypy.end(), [&](const DokTyp& t) { return t.code == TypDok; });
  S = it != kDokTypy.end() ? it->name : "";
}

std::string GetDokTypNazwa(int32_t TypDok) {
  std::string s;
  GetDokTypNazwa(TypDok, s);
  return s;
}
