/*
 * Builds the texts printed on documents: descriptions, symbols and titles of document kinds, name
 * and address blocks, and amounts in Polish words. Row data comes through the database pool by
 * identifier: ReadPoolRow fetches a row and ReadRowText cuts a single text out of it. Settings
 * come from GlobalReg or from a GlobalView built for the call, and the choice affects how missing
 * values print. A row that cannot be read gives an empty or placeholder text rather than an
 * exception.
 */
#include "station/print/DocumentTexts.h"

#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/AppGlobals.h"
#include "common/DBAccessPool.h"
#include "common/RecTypes.h"
#include "common/RegAccess.h"
#include "common/RegAccessWrapper.h"
#include "platform/win/CodePage.h"

namespace {

// Pool table numbers and the layouts of the rows read here that have no
// record type of their own: a 32-bit identifier, then one length-prefixed
// 8-bit text at a fixed offset.
constexpr uint16_t kTableKontrahent = 1;
constexpr uint16_t kTableUzytkownik = 8;

// The length byte sits at textAt and the characters start one byte after it. For kBankRow the
// length is at offset 4 and the text has the 71 bytes from 5 to 75.
struct TextRow {
  uint16_t table;
  size_t size;
  size_t textAt;
};
constexpr TextRow kBankRow{39, 76, 4};
constexpr TextRow kFormaPlRow{64, 84, 5};
constexpr TextRow kAutoRow{81, 184, 37};

// Reads one row by identifier through the pool into rec (its first field
// is the identifier); false when there is no pool, no access object or no
// such row.
bool ReadPoolRow(uint16_t table, int32_t id, void* rec) {
  if (DBAccessPool == nullptr) return false;
  TKeltDBAccess* access = DBAccessPool->AcquireReadOnly(table);
  if (access == nullptr) return false;
  bool found = false;
  try {
    // Read learns the wanted row only from this field and gets no size, so rec must be at least as
    // long as a row of that table.
    std::memcpy(rec, &id, sizeof id);
    found = access->Read(rec);
  } catch (...) {
    // An exception counts as not found, so the access object is still given back to the pool
    // below.
    found = false;
  }
  DBAccessPool->ReleaseReadOnly(access);
  return found;
}

std::string ReadRowText(const TextRow& layout, int32_t id) {
  std::string row(layout.size, '\0');
  if (!ReadPoolRow(layout.table, id, row.data())) return {};
  const auto len = static_cast<uint8_t>(row[layout.textAt]);
  const size_t room = layout.size - layout.textAt - 1;
  // The stored length can be up to 255, so it is cut to the room left in the row: a length byte of
  // 200 in a bank row yields 71 characters.
  return tarv::win::Cp1250ToUtf8(std::string_view(row).substr(layout.textAt + 1, len < room ? len : room));
}

bool ReadKontrahent(int32_t id, TRecKontrahent& rec) {
  rec = TRecKontrahent{};
  return ReadPoolRow(kTableKontrahent, id, &rec);
}

constexpr char kNoSessionError[] = "Rejestr \\GLOBAL: brak sesji bazy danych";

// A string setting of "\GLOBAL" through a new view; nullopt on any error,
// and when there is no session to read with. A missing value reads as empty.
class GlobalView {
 public:
  GlobalView() {
    try {
      view_ = CreateGlobalRegAccess();
    } catch (...) {
      view_.reset();
    }
    // Without a session every value would read as missing and the blocks
    // would print their bare separators.
    if (view_ && view_->DBSession() == nullptr) {
      if (view_->Reg() != nullptr) view_->Reg()->showError(kNoSessionError, nullptr);
      view_.reset();
    }
  }
  std::optional<std::string> Read(const std::string& section, const std::string& ident) {
    if (!view_) return std::nullopt;
    try {
      return view_->ReadString(section, ident, "");
    } catch (...) {
      return std::nullopt;
    }
  }

 private:
  std::unique_ptr<TRegAccess> view_;
};

// A value of GlobalReg; nullopt when it does not exist.
std::optional<std::string> ReadGlobalReg(const std::string& section, const std::string& ident) {
  std::string value;
  if (!ReadRegString(GlobalReg, section, ident, false, value)) return std::nullopt;
  return value;
}

// The names of one header block: the factoring account first, then the
// lines, then the bank account.
struct BlockNames {
  const char* section;
  const char* factoring;
  std::array<const char*, 4> lines;
  const char* bank;
};
constexpr BlockNames kAjent{"Ajent", "FaktoringKonto", {"Nazwa", "Adres", "NIP", "Telefon"}, "BankKonto"};
constexpr BlockNames kFlota{"FlotaKeltoDane",
                            "FlotaFaktoringKonto",
                            {"FlotaNazwa", "FlotaAdres", "FlotaNIP", "FlotaTelefon"},
                            "FlotaBankKonto"};

// The agent and fleet blocks. Through GlobalReg a missing value is skipped
// with its "@"; through a new view it counts as empty and any error ends
// the block where it stands.
std::string HeaderBlock(const BlockNames& names, int32_t KontrahID) {
  std::string block;
  if (GlobalReg != nullptr) {
    // For a block with name A, address B, no tax number, phone 5 and bank X this path makes
    // "A@B@5@X"; the path through the new view makes "A@B@@5@X".
    const std::string factoring = ReadGlobalReg(names.section, names.factoring).value_or("");
    // An empty factoring account settles the matter without reading the contractor from the pool.
    const bool factored = !factoring.empty() && CzyFaktoring(KontrahID);
    for (const char* ident : names.lines) {
      if (auto v = ReadGlobalReg(names.section, ident)) block += *v + "@";
    }
    if (factored) {
      block += factoring;
    } else if (auto v = ReadGlobalReg(names.section, names.bank)) {
      block += *v;
    }
    return block;
  }
  GlobalView view;
  const auto factoring = view.Read(names.section, names.factoring);
  if (!factoring) return block;
  const bool factored = !factoring->empty() && CzyFaktoring(KontrahID);
  for (const char* ident : names.lines) {
    const auto v = view.Read(names.section, ident);
    if (!v) return block;
    block += *v + "@";
  }
  if (factored) return block + *factoring;
  const auto bank = view.Read(names.section, names.bank);
  return bank ? block + *bank : block;
}

// Words of a group of up to three digits (a longer text: its first three).
std::string GroupWords(std::string_view digits) {
  static constexpr const char* kHundreds[] = {"",          "sto ",      "dwieście ", "trzysta ",   "czterysta ",
                                              "pięćset ",  "sześćset ", "siedemset ", "osiemset ", "dziewięćset "};
  static constexpr const char* kTens[] = {"",
                                          "",
                                          "dwadzieścia ",
                                          "trzydzieści ",
                                          "czterdzieści ",
                                          "pięćdziesiąt ",
                                          "sześćdziesiąt ",
                                          "siedemdziesiąt ",
                                          "osiemdziesiąt ",
                                          "dziewięćdziesiąt "};
  static constexpr const char* kTeens[] = {"dziesięć ",     "jedenaście ",   "dwanaście ",    "trzynaście ",
                                           "czternaście ",  "piętnaście ",   "szesnaście ",   "siedemnaście ",
                                           "osiemnaście ",  "dziewiętnaście "};
  static constexpr const char* kUnits[] = {"",      "jeden ",  "dwa ",    "trzy ",  "cztery ",
                                           "pięć ", "sześć ", "siedem ", "osiem ", "dziewięć "};
  if (digits.size() > 3) digits = digits.substr(0, 3);
  int d[3] = {0, 0, 0};  // hundreds, tens, units
  // Right-aligns the digits so that short groups fill from the units: "7" becomes 0, 0, 7 and "40"
  // becomes 0, 4, 0. Each character must be a decimal digit, as its value indexes the word tables.
  for (size_t i = 0; i < digits.size(); ++i) d[3 - digits.size() + i] = digits[i] - '0';
  std::string words = kHundreds[d[0]];
  // Ten to nineteen have single words, so the units digit picks from kTeens: "215" gives "dwieście
  // piętnaście ". Each word brings its own trailing space, and "000" gives an empty string, which
  // the caller tests for.
  if (d[1] == 1) return words + kTeens[d[2]];
  return words + kTens[d[1]] + kUnits[d[2]];
}

}  // namespace

// Reads through a new view even when GlobalReg exists; a missing text and a failed read both give
// an empty string.
std::string GetRODOInfo() { return GlobalView().Read("Dokumenty", "RODOInfo").value_or(""); }

// Returns the code, " - " and its description, or the bare code when it is unknown. SubCode
// matters only for the six codes handled ahead of the table and is ignored for the others. "MN"
// with "I" gives "MN - Inwentaryzacja -", where the final minus belongs to the description.
std::string GetDokRodzajOpis(const std::string& Code, const std::string& SubCode) {
  struct Kind {
    const char* code;
    const char* opis;
  };
  static constexpr Kind kKinds[] = {
      {"IW", "Przesunięcie międzymagazynowe MM-"},
      {"IP", "Przesunięcie międzymagazynowe MM+"},
      {"Z", "Zużycie"},
      {"ZZ", "Zniszczenie"},
      {"ZN", "Nagroda"},
      {"ZK", "Korekta zużycia"},
      {"P", "Przeklasyfikowanie"},
      {"R", "Rozchód na reklamę"},
      {"RK", "Korekta rozchodu na reklamę"},
      {"A", "Rozchód na darowiznę"},
      {"AK", "Korekta rozchodu na darowiznę"},
      {"G", "Sprzedaż gotówkowa"},
      {"GK", "Korekta sprzedaży gotówkowej"},
      {"X", "Fakturowana sprzedaż gotówkowa dla firm z grupy kapitałowej Kvr"},
      {"XK", "Korekta fakturowanej sprzedaży gotówkowej dla firm z grupy kapitałowej Kvr"},
      {"F", "Sprzedaż na kartę flotową"},
      {"FK", "Korekta sprzedaży na kartę flotową"},
      {"K1", "Fakturowana sprzedaż na karty płatnicze dla firm z grupy kapitałowej Kvr"},
      {"K2", "Korekta fakturowanej sprzedaży na karty płatnicze dla firm z grupy kapitałowej Kvr"},
      {"K", "Sprzedaż na karty płatnicze"},
      {"KK", "Korekta sprzedaży na karty płatnicze"},
      {"KI", "Wydanie towaru na talon VJQ"},
      {"T", "Sprzedaż na faktury terminowe"},
      {"TK", "Korekta sprzedaży na faktury terminowe"},
      {"L", "Faktura zbiorcza do WZ"},
      {"LK", "Korekta faktury zbiorczej do WZ"},
      {"KP", "Wpłata gotówki"},
      {"KW", "Wypłata gotówki"},
      {"Y", "Fakturowana sprzedaż dla rybaków"},
      {"YK", "Korekta fakturowanej sprzedaży dla rybaków"},
      {"D", "Dostawa"},
      {"DK", "Korekta dostawy"},
      {"H", "Dostawa z hurtu"},
      {"HK", "Korekta dostawy z hurtu"},
      {"U", "Wydanie na nagrodę VJQ"},
      {"UK", "Korekta wydania na nagrodę VJQ"},
      {"O", "Sprzedaż płatna bonem rolniczym"},
      {"OK", "Korekta sprzedaży płatnej bonem rolniczym"},
      {"FFO", "Flota własna Kvr - paliwa benzynowe samochody osobowe"},
      {"FFC", "Flota własna Kvr - paliwa nie benzynowe samochody ciężarowe"},
      {"FFI", "Flota obca"},
      {"ZO", "Zwrot opakowań"},
  };
  std::string opis;
  if (Code == "MN") {
    opis = SubCode == "I" ? "Inwentaryzacja -" : SubCode == "A" ? "Korekta dostawy" : "Inne rozchody";
  } else if (Code == "MP") {
    opis = SubCode == "I" ? "Inwentaryzacja +" : SubCode == "A" ? "Korekta dostawy" : "Inne przychody";
  } else if (Code == "W") {
    opis = SubCode == "WG" ? "Wydanie gotówkowe WZ" : "Wydanie kredytowe WZ";
  } else if (Code == "WK") {
    opis = SubCode == "WG" ? "Korekta wydania gotówkowego WZ" : "Korekta wydania kredytowego WZ";
  } else if (Code == "C") {
    opis = SubCode == "PW" ? "Dostawa wewnętrzna" : "Dostawa";
  } else if (Code == "CK") {
    opis = SubCode == "PW" ? "Korekta dostawy wewnętrznej" : "Korekta dostawy";
  } else {
    // Whole codes are compared, so "K" cannot catch "KK" or "K1", and the order of the table does
    // not matter while its codes stay unique.
    for (const Kind& k : kKinds) {
      if (Code == k.code) {
        opis = k.opis;
        break;
      }
    }
  }
  return opis.empty() ? Code : Code + " - " + opis;
}

// Gives "**" for a type without a symbol. The types covered differ from those of GetDokTytul: type
// 2 has a title but no symbol, type 48 a symbol but no title, so a new type has to be considered
// in both switches.
std::string GetDokTypSymbol(uint16_t TypDok) {
  switch (TypDok) {
    case 1: return "FV";
    case 3: return "WZ";
    case 4: return "RW";
    case 5: return "PZ";
    case 8: return "KW";
    case 9: return "KP";
    case 10: return "FK";
    case 12: return "PA";
    case 17: return "ZWP";
    case 18: return "RN";
    case 19: return "PN";
    case 22: return "PZK";
    case 29: return "WK";
    case 30: return "RWK";
    case 31: return "PAZW";
    case 38: return "NO";
    case 39: return "NOK";
    case 44: return "PZS";
    case 45: return "KRS";
    case 46: return "KS+";
    case 47: return "KS-";
    case 48: return "FP";
    case 49: return "FPK";
    case 53: return "MM-";
    case 54: return "MM+";
    case 58: return "PW";
    case 59: return "F pf";
    case 60: return "PMK";
    case 63: return "MMS+";
    case 64: return "MMS-";
    case 65: return "AF";
    default: return "**";
  }
}

// Only type 1 looks at DataDok: an invoice dated 2012-12-31 is headed "FAKTURA VAT", one dated
// 2013-01-01 "FAKTURA". Types 2, 10 and 11 keep "VAT" whatever the date.
std::string GetDokTytul(uint16_t TypDok, TDateTime DataDok) {
  switch (TypDok) {
    case 1: {
      int year = 0, month = 0, day = 0;
      DecodeDate(DataDok, year, month, day);
      return year < 2013 ? "FAKTURA VAT" : "FAKTURA";
    }
    case 2: return "FAKTURA VAT /U";
    case 3: return "WYDANIE ZEWNĘTRZNE";
    case 4: return "ROZCHÓD WEWNĘTRZNY";
    case 5: return "PRZYJĘCIE ZEWNĘTRZNE";
    case 6: return "PRZESUNIĘCIE MIĘDZYMAGAZYNOWE";
    case 7: return "PRZESUNIĘCIE LICZNIKÓW ODMIERZACZY";
    case 8: return "KASA WYDA";
    case 9: return "KASA PRZYJMIE";
    case 10: return "FAKTURA VAT KORYGUJĄCA";
    case 11: return "FAKTURA VAT KORYGUJĄCA /U";
    case 12: return "PARAGON";
    case 13: return "NOTA KORYGUJĄCA";
    case 14: return "TRANSAKCJA SPRZEDAŻY";
    case 15: return "BILANS OTWARCIA";
    case 16: return "DOWÓD PRZYJĘCIA - DOSTAWY Z MAGAZYNU QMV";
    case 17: return "ZWROT";
    case 18: return "ROZCHÓD NADZWYCZAJNY";
    case 19: return "PRZYCHÓD NADZWYCZAJNY";
    case 20: return "PRZESUNIĘCIE LICZNIKÓW SUMUJĄCYCH";
    case 22: return "PRZYJĘCIE ZEWNĘTRZNE KORYGUJĄCE";
    case 27: return "PRZECENA";
    case 29: return "WYDANIE ZEWNĘTRZNE KORYGUJĄCE";
    case 30: return "ROZCHÓD WEWNĘTRZNY KORYGUJĄCY";
    case 38: return "NOTA OBCIĄŻENIOWA";
    case 39: return "NOTA OBCIĄŻENIOWA - KOREKTA";
    case 44: return "PRZYJĘCIE ZEWNĘTRZNE SUROWCÓW";
    case 45: return "KOREKTA ROZCHODÓW - PPRZYCHÓD SUROWCÓW";
    case 46: return "KOREKTA MAG. SUROWCÓW - PRZYCHÓD";
    case 47: return "KOREKTA MAG. SUROWCÓW - ROZCHÓD";
    case 59: return "FAKTURA PROFORMA";
    case 60: return "PRZESUNIĘCIE MIĘDZYKASOWE";
    case 63: return "PRZESUNIĘCIE MIĘDZYMAGAZYNOWE SUROWCÓW MMS+";
    case 64: return "PRZESUNIĘCIE MIĘDZYMAGAZYNOWE SUROWCÓW MMS-";
    case 65: return "ANULOWANIE FAKTURY SPRZEDAŻY";
    default: return "NIE ZDEFINIOWANY";
  }
}

std::string GetFormaPlNazwa(int32_t FormaPl) { return ReadRowText(kFormaPlRow, FormaPl); }

// Joins four parts with "@": name, address, tax number and account. When the contractor cannot be
// read only the label "Dostawca :" remains; when just the bank row is missing, the account number
// stands alone after "Konto : ".
std::string GetDostawcaDane(int32_t KontrahID) {
  TRecKontrahent k;
  if (!ReadKontrahent(KontrahID, k)) return "Dostawca :";
  const std::string bank = ReadRowText(kBankRow, k.BankID);
  std::string block = "Nazwa : " + k.Nazwa.Get() + "@" + " Adres : " + k.UlicaNumer.Get() + " ";
  // A Poczta of mere blanks counts as absent, and the postal code then comes before the town
  // instead of after it.
  if (!Trim(k.Poczta.Get()).empty()) {
    block += k.Miejscowosc.Get() + " " + k.KodPoczt.Get() + " " + k.Poczta.Get();
  } else {
    block += k.KodPoczt.Get() + " " + k.Miejscowosc.Get();
  }
  return block + "@" + "NIP : " + k.NIP.Get() + "@" + "Konto : " + bank + k.Konto.Get();
}

// An unknown user gives an empty string, while a row with both names empty gives the single space
// between them.
std::string GetUzytkownikNazwa(int32_t UzytkownikID) {
  auto u = std::make_unique<TRecUzytkownik>();
  if (!ReadPoolRow(kTableUzytkownik, UzytkownikID, u.get())) return {};
  return u->Imie.Get() + " " + u->Nazwisko.Get();
}

// Unlike the agent and fleet blocks this one has no second source: without GlobalReg it is empty,
// and it knows no factoring account. Missing values are left out together with their "@".
std::string GetSprzedawcaDane() {
  std::string block;
  if (GlobalReg == nullptr) return block;
  for (const char* ident : {"Nazwa", "Adres", "NIP", "Telefon"}) {
    if (auto v = ReadGlobalReg("QMV", ident)) block += *v + "@";
  }
  if (auto v = ReadGlobalReg("QMV", "BankKonto")) block += *v;
  return block;
}

// Tests one bit of Opcje, so 257 says yes and 255 no. A contractor that cannot be read counts as
// not factored, and HeaderBlock then prints the ordinary bank account.
bool CzyFaktoring(int32_t KontrahID) {
  TRecKontrahent k;
  return ReadKontrahent(KontrahID, k) && (k.Opcje & 256) != 0;
}

std::string GetAjentDane(int32_t KontrahID) { return HeaderBlock(kAjent, KontrahID); }

std::string GetFlotaDane(int32_t KontrahID) { return HeaderBlock(kFlota, KontrahID); }

// The new view stands in only for an absent GlobalReg; a city missing from GlobalReg gives an
// empty string and is not looked for again.
std::string GetDokumentyMiasto() {
  if (GlobalReg != nullptr) return ReadGlobalReg("Dokumenty", "Miasto").value_or("");
  return GlobalView().Read("Dokumenty", "Miasto").value_or("");
}

// Splits the amount into whole units and hundredths and words each part on its own. For 123456 and
// "PLN" the parts are "1234" and "56", giving "jeden tys. dwieście trzydzieści cztery zł
// pięćdziesiąt sześć gr". "EUR" selects "EUR" and "c", any other non-empty code "zł" and "gr".
// With an empty Waluta the hundredths are dropped and the text ends in a space: 1250 gives
// "dwanaście ".
std::string KwotaSlownieGr(int64_t Grosze, const std::string& Waluta) {
  // The sign goes in front and the digits are those of the magnitude, so
  // the lowest 64-bit value is written too.
  const bool negative = Grosze < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(Grosze) : static_cast<uint64_t>(Grosze);
  const std::string digits = std::to_string(magnitude);
  std::string whole, hundredths = digits;
  // Below 100 there are no two digits to cut off: 5 leaves whole empty and hundredths "5", which
  // reads "zero zł pięć gr".
  if (magnitude >= 100) {
    whole = digits.substr(0, digits.size() - 2);
    hundredths = digits.substr(digits.size() - 2);
  }

  // Group names from the right; a 64-bit amount reaches "bld".
  static constexpr const char* kGroupNames[] = {"", "tys. ", "mln ", "mld ", "bln ", "bld "};
  std::string words = negative ? "minus " : "";
  if (whole.empty()) {
    words += "zero ";
  } else {
    // Rounds up to whole groups. The largest magnitude, 2 to the power 63, leaves 17 digits before
    // the hundredths and so 6 groups, as many as kGroupNames has.
    const size_t groups = (whole.size() + 2) / 3;
    size_t at = 0;
    for (size_t g = groups; g-- > 0;) {
      const size_t len = whole.size() - at - 3 * g;
      const std::string group = GroupWords(std::string_view(whole).substr(at, len));
      at += len;
      // A group of zeros is passed over with its name, so 1000000 whole units read "jeden mln "
      // without a bare "tys. ".
      if (!group.empty()) words += group + kGroupNames[g];
    }
  }

  if (Waluta.empty()) return words;
  const bool euro = Waluta == "EUR";
  words += euro ? "EUR " : "zł ";
  const std::string cents = GroupWords(hundredths);
  return words + (cents.empty() ? "zero " : cents) + (euro ? "c" : "gr");
}

// Rounds to hundredths and words them as zlotys. A raw value of 12350 lies halfway between 123 and
// 124 and goes to the even 124; 12450 stays at 124.
std::string KwotaSlownie(Currency Kwota) {
  // Ten-thousandths to hundredths, halves to even.
  const int64_t raw = Kwota.Raw();
  int64_t grosze = raw / 100;
  const int64_t rest = raw % 100;
  // Division truncates towards zero, so rest has the sign of raw and each sign needs its own test:
  // -12350 gives -123 and -50, then -124. A raw value of -30 becomes 0 and is written without
  // "minus ".
  if (rest > 50 || (rest == 50 && grosze % 2 != 0)) ++grosze;
  if (rest < -50 || (rest == -50 && grosze % 2 != 0)) --grosze;
  return KwotaSlownieGr(grosze, "PLN");
}

std::string GetAutoNrRej(int32_t IdAuto) { return ReadRowText(kAutoRow, IdAuto); }

std::string GetUlicaPrefix(const std::string& /*UlicaNumer*/) { return "ul. "; }

// Brings its own leading space and closing comma, so the result can be set into an address line as
// it is: "Gdynia" gives " Poczta Gdynia, ". A blank name gives an empty string and so leaves no
// stray label or comma.
std::string GetPocztaText(const std::string& Poczta) {
  const std::string name = Trim(Poczta);
  return name.empty() ? std::string() : " Poczta " + name + ", ";
}
