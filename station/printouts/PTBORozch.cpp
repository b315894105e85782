/*
 * Prints a statement of fleet refuellings with running sums per product for each subgroup, each
 * group and the whole printout. SetParams copies the caller's choices, and OpenData turns them
 * into one ordered query, takes the headings of the first row and adds that row to the three sum
 * lists. After that NextRecord drives the work: it moves the query on, compares headings to find
 * where a group ends and books each new row, while GetStringForToken supplies the printed text
 * from the current row or the current sum. The order of the rows, the headings and the sums depend
 * on each other, so they must be changed together.
 */
#include "station/printouts/PTBORozch.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "common/AppGlobals.h"
#include "platform/win/Clock.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/printouts/PrintoutSupport.h"

namespace {

constexpr int32_t kTdRN = 18;  // extraordinary issues stay off the statement
// Position in CurrentUserRights and the mask within it that let a user see drivers marked VIP.
// They matter only while the setting VIP under BO is on.
constexpr int kVipRightEntry = 64;
constexpr int32_t kVipRightBit = 2;

// Indexed directly by Rodzaj, hence the blank entry 0. Kinds 1 to 4 group by contractor,
// department, car or driver; 5 to 8 are the same four in the same order, narrowed to chosen ones.
const char* const kTitles[] = {
    "",
    "Wszystkie tankowania wg kontrahentów",
    "Wszystkie tankowania wg działów",
    "Wszystkie tankowania wg samochodów",
    "Wszystkie tankowania wg kierowców",
    "Wszystkie tankowania dla jednego kontrahenta",
    "Wszystkie tankowania dla jednego działu",
    "Wszystkie tankowania dla jednego samochodu",
    "Wszystkie tankowania dla jednego kierowcy",
};

// Parts joined by one blank, empty ones left out.
void Append(std::string& text, const std::string& part) {
  if (part.empty()) return;
  if (!text.empty()) text += ' ';
  text += part;
}

// Skips empty keys so that ORDER BY gets no stray comma: "NrRej", "", "Data" becomes "NrRej,
// Data".
std::string JoinKeys(std::initializer_list<std::string> keys) {
  std::string out;
  for (const std::string& k : keys) {
    if (k.empty()) continue;
    if (!out.empty()) out += ", ";
    out += k;
  }
  return out;
}

uint16_t Build67(uint16_t id, ObjectPtr<TPrintTemplate>& report, ObjectPtr<TTemplateImage>& image,
                 ObjectPtr<TTokensFactory>& tokens) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TBORozchTemplate(id, PrintEngine)), "BORozch.IMA",
                            "BORozch.TOK", report, image, tokens);
}

// Uses the same template class as Build67, so a change in the class shows in both printouts; only
// the id and the two layout files differ.
uint16_t Build201(uint16_t id, ObjectPtr<TPrintTemplate>& report, ObjectPtr<TTemplateImage>& image,
                  ObjectPtr<TTokensFactory>& tokens) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TBORozchTemplate(id, PrintEngine)),
                            "BORozch_zlecenie.IMA", "BORozch_zlecenie.TOK", report, image, tokens);
}

}  // namespace

// Blanks around items and empty items are ignored, so "12, ,7," gives 12 and 7. A single bad item
// throws and no partial list is returned; OpenData calls this before it creates its query.
std::vector<int32_t> ParseKontrahIDs(const std::string& List) {
  std::vector<int32_t> ids;
  size_t start = 0;
  while (start <= List.size()) {
    size_t comma = List.find(',', start);
    if (comma == std::string::npos) comma = List.size();
    const std::string item = Trim(std::string_view(List).substr(start, comma - start));
    if (!item.empty()) {
      // Lets through signs in odd places, such as "+-5"; the test of the end pointer below refuses
      // those.
      bool ok = item.find_first_not_of("+-0123456789") == std::string::npos;
      long long value = 0;
      if (ok) {
        // strtoll reports overflow through errno but does not reset it on success, so an old error
        // would otherwise reject a good number.
        errno = 0;
        char* end = nullptr;
        value = std::strtoll(item.c_str(), &end, 10);
        // A value may fit long long and still not the id type: 3000000000 passes strtoll and is
        // refused by the int32_t range.
        ok = errno == 0 && end != nullptr && *end == '\0' && value >= std::numeric_limits<int32_t>::min() &&
             value <= std::numeric_limits<int32_t>::max();
      }
      if (!ok) throw EConvertError("'" + item + "' is not a valid integer value");
      ids.push_back(static_cast<int32_t>(value));
    }
    start = comma + 1;
  }
  return ids;
}

TBORozchTemplate::~TBORozchTemplate() = default;

// The values are copied, so the later steps work from the members and not from Data. LitryNazwaSkr
// comes from the settings and is read even when the record is missing.
bool TBORozchTemplate::SetParams(void* Data) {
  LitryNazwaSkr = GlobalSettingBool("Raporty", "BORozchLitryNazwaSkr");
  // Every printout refuses a missing record, as the protocol has it.
  if (Data == nullptr) return false;
  const auto& p = *static_cast<const TBORozchParams*>(Data);
  DataOd = p.DataOd;
  DataDo = p.DataDo;
  Rodzaj = p.Rodzaj;
  KrytID = p.KrytID;
  KontrahIDs = p.KontrahIDs;
  Sort1 = p.Sort1;
  Grupa2 = p.Grupa2;
  Sort2 = p.Sort2;
  WszystkieDok = p.WszystkieDok;
  PaliwoID = p.PaliwoID;
  return true;
}

// Builds only text with named parameters. Each condition that adds a parameter here has a twin in
// OpenData that fills it, so a changed condition must be changed in both places.
std::string TBORozchTemplate::BuildSQL(bool vipHidden, const std::vector<int32_t>& kontrahIDs) const {
  const bool litry = LitryNazwaSkr;
  std::string sql = "SELECT NDR.ID, NDR.NrDok, NDR.TypDok, ";
  // Quantities of TypPozTow 1 are stored in hundredths. Here the line and the earlier line it
  // corrects are each rounded to whole units before subtracting: 1260 and 340 give 13 - 3 = 10,
  // where the other branch gives 9.2. The value uses the same rounded quantities, so at a price of
  // 650 it is 84.50 - 19.50 = 65.00.
  if (litry) {
    sql +=
        "decode(PT.TypPozTow, 1, round(PDR.Ilosc/100,0)-round(nvl(PDRP.Ilosc,0)/100,0), "
        "PDR.Ilosc-nvl(PDRP.Ilosc,0)) Ilosc, "
        "round(PDR.CenaJed/100 * decode(PT.TypPozTow, 1, round(PDR.Ilosc/100,0), PDR.Ilosc),2)- "
        "nvl(round(PDRP.CenaJed/100 * decode(PT.TypPozTow, 1, round(PDRP.Ilosc/100,0), PDRP.Ilosc),2),0) "
        "WartBrutto, PT.NazwaSkr PozTowNazwa, ";
  } else {
    sql +=
        "decode(PT.TypPozTow, 1, (PDR.Ilosc-nvl(PDRP.Ilosc,0))/100, PDR.Ilosc-nvl(PDRP.Ilosc,0)) Ilosc, "
        "round(PDR.CenaJed/100 * decode(PT.TypPozTow, 1, PDR.Ilosc/100, PDR.Ilosc),2)- "
        "nvl(round(PDRP.CenaJed/100 * decode(PT.TypPozTow, 1, PDRP.Ilosc/100, PDRP.Ilosc),2),0) WartBrutto, "
        "PT.Nazwa PozTowNazwa, ";
  }
  // The left joins keep a refuelling that has no driver, car, department or contractor, and nvl
  // turns most of the gaps into blanks or zero. A result row stands for a document line, not for a
  // whole document.
  sql +=
      "PT.ID PozTowID, nvl(NDR.LicznikKM, 0) LicznikKM, nvl(NDR.KartaDrogowa, '') KartaDrogowa, "
      "K.Nazwisko || ' ' || K.Imie NazwiskoImie, nvl(K.NrEwid,'') NrEwid, "
      "nvl(A.NrRej,'') NrRej, nvl(A.NrInw,'') NrInw, NDR.Data Data, "
      "D.Nazwa DzialNazwa, D.Nr DzialNr, "
      "nvl(Kon.Nazwa,'') KontrahNazwa, nvl(Kon.NIP,'') NIP, nvl(Kon.Regon,'') Regon, "
      "TANKARCH.BOZLECENIE BOZLECENIE "
      "FROM NaglDokRozch NDR "
      "JOIN PozDokRozch PDR ON PDR.NaglDokRozchID = NDR.ID "
      "JOIN PozTow PT ON PDR.PozTowID = PT.ID "
      "LEFT JOIN BOKierowca K ON NDR.IDKierowca = K.ID "
      "LEFT JOIN Auto A ON NDR.IDAuto = A.ID "
      "LEFT JOIN BODzial D ON NDR.KontoID = D.ID "
      "LEFT JOIN Kontrahent Kon ON NDR.KontrahID = Kon.ID "
      "LEFT JOIN NaglDokRozch NDRP ON NDR.PrevID = NDRP.ID "
      "LEFT JOIN PozDokRozch PDRP ON PDR.DodID = PDRP.ID "
      "LEFT JOIN POZTRSPRZ ON PDR.PozTransakcID = POZTRSPRZ.ID "
      "LEFT JOIN TANKARCH ON TANKARCH.PozTrSprzID = POZTRSPRZ.ID "
      "WHERE NDR.Data BETWEEN :pDataOd AND :pDataDo";
  if (WszystkieDok) {
    sql += " AND NDR.TypDok IN (3,4,29,30)";
  } else {
    // At least one of the two cards must be filled in and at least one must differ from '0':
    // driver '0' with car '1234' stays, '0' with '0' drops out. The :ptdRN parameter exists only
    // in this branch.
    sql +=
        " AND ((LengthB(NDR.NrKartaKierowca) > 0) OR (LengthB(NDR.NrKartaAuto) > 0))"
        " AND ((NDR.NrKartaKierowca <> '0') OR (NDR.NrKartaAuto <> '0'))"
        " AND NDR.TypDok <> :ptdRN";
  }
  // A non-empty list takes the place of the single id, so :pKrytData is then absent from the text.
  // Two ids give Kon.ID IN (:pKontrahID0, :pKontrahID1), numbered as OpenData fills them.
  if (!kontrahIDs.empty()) {
    if (Rodzaj == 5) {
      sql += " AND Kon.ID IN (";
      for (size_t i = 0; i < kontrahIDs.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += ":pKontrahID" + std::to_string(i);
      }
      sql += ")";
    }
  } else {
    switch (Rodzaj) {
      case 5: sql += " AND Kon.ID = :pKrytData"; break;
      case 6: sql += " AND D.ID = :pKrytData"; break;
      case 7: sql += " AND A.ID = :pKrytData"; break;
      case 8: sql += " AND K.ID = :pKrytData"; break;
      default: break;
    }
  }
  // A refuelling without a driver is no VIP's: it stays on the statement.
  if (vipHidden) sql += " AND nvl(K.VIP, 0) = 0";
  if (PaliwoID > 0) sql += " AND PT.ID = :PALIWOID";

  // Group ends are found by comparing neighbouring rows, so the sort has to lead with the key that
  // GroupText puts first. Rodzaj 3, Sort1 6, Grupa2 2 and Sort2 3 give "NrInw, NrEwid, Data,
  // PT.IndTow".
  std::string group;
  switch (Rodzaj) {
    case 1: group = Sort1 == 1 ? "KontrahNazwa" : Sort1 == 2 ? "NIP, Regon" : ""; break;
    case 2: group = Sort1 == 3 ? "DzialNazwa" : Sort1 == 4 ? "DzialNr" : ""; break;
    case 3: group = Sort1 == 5 ? "NrRej" : Sort1 == 6 ? "NrInw" : ""; break;
    case 4: group = Sort1 == 7 ? "NrEwid" : Sort1 == 8 ? "NazwiskoImie" : ""; break;
    default: break;
  }
  std::string sub;
  // Grupa2 1 means rows by date without subgroups; 3 takes cars with Sort2 1 or 2, and 2 takes
  // drivers with Sort2 3 or 4. Other pairings add no key.
  if (Grupa2 == 1) {
    sub = "Data";
  } else if (Grupa2 == 3 && (Sort2 == 1 || Sort2 == 2)) {
    sub = Sort2 == 1 ? "NrRej" : "NrInw";
  } else if (Grupa2 == 2 && (Sort2 == 3 || Sort2 == 4)) {
    sub = Sort2 == 3 ? "NrEwid" : "NazwiskoImie";
  }
  sql += " ORDER BY " + JoinKeys({group, sub, "Data", "PT.IndTow"});
  return sql;
}

void TBORozchTemplate::OpenData() {
  TOraSession* session = HostStationSession("tankowań floty");
  const std::vector<int32_t> ids = ParseKontrahIDs(KontrahIDs);
  const bool vipHidden =
      GlobalSettingBool("BO", "VIP") && (CurrentUserRights[kVipRightEntry] & kVipRightBit) == 0;

  Zapytanie = CreateOwnerless<TSmartQuery>();
  Zapytanie->Session = session;
  Zapytanie->ReadOnly = true;
  mainSQL_ = BuildSQL(vipHidden, ids);
  Zapytanie->SQL = mainSQL_;
  Zapytanie->ParamByName("pDataOd")->SetAsDateTime(DataOd);
  Zapytanie->ParamByName("pDataDo")->SetAsDateTime(DataDo);
  if (!WszystkieDok) Zapytanie->ParamByName("ptdRN")->SetAsInteger(kTdRN);
  if (Rodzaj == 5) {
    for (size_t i = 0; i < ids.size(); ++i) {
      Zapytanie->ParamByName("pKontrahID" + std::to_string(i))->SetAsInteger(ids[i]);
    }
  }
  // Kinds without an entity have no such parameter: a caller passing one
  // fails here, as the statement cannot take it.
  if (KrytID != 0) Zapytanie->ParamByName("pKrytData")->SetAsInteger(KrytID);
  if (PaliwoID > 0) Zapytanie->ParamByName("PALIWOID")->SetAsInteger(PaliwoID);
  Zapytanie->Open();
  Zapytanie->First();

  SumyGrupa2 = std::make_unique<TSumy>();
  SumyGrupa1 = std::make_unique<TSumy>();
  SumyRazem = std::make_unique<TSumy>();
  // The old and new headings start out equal, so the first comparison in NextRecord is made
  // against the first row. That row is booked here because NextRecord books only rows it has moved
  // to.
  Naglowek1 = Naglowek1Poprz = GroupText();
  Naglowek2 = Naglowek2Poprz = SubGroupText();
  AddCurrentRow();
}

// Biezaca points into the sum lists without owning anything, so it is cleared along with them. The
// counter query exists only if Zuzycie has run.
void TBORozchTemplate::CloseData() {
  if (ZapytanieLicznik) {
    ZapytanieLicznik->Close();
    ZapytanieLicznik->Unprepare();
    ZapytanieLicznik.reset();
  }
  Zapytanie.reset();
  Biezaca = nullptr;
  SumyGrupa2.reset();
  SumyGrupa1.reset();
  SumyRazem.reset();
}

// Gives an empty text when there is no open query or no row, which lets OpenData take headings
// from an empty result.
std::string TBORozchTemplate::Text(const char* field) const {
  if (!Zapytanie || !Zapytanie->Active() || Zapytanie->IsEmpty()) return {};
  return Zapytanie->FieldByName(field)->AsString();
}

// The chosen sort key comes first, and the whole text also serves as the identity of the group:
// two contractors with one name but different NIP are separate groups. With Sort1 4, number 12 and
// name Transport read "12 Transport".
std::string TBORozchTemplate::GroupText() const {
  std::string t;
  switch (Rodzaj) {
    case 1:
    case 5:
      if (Sort1 == 1) {
        Append(t, Text("KontrahNazwa")), Append(t, Text("NIP")), Append(t, Text("Regon"));
      } else {
        Append(t, Text("NIP")), Append(t, Text("Regon")), Append(t, Text("KontrahNazwa"));
      }
      break;
    case 2:
    case 6:
      if (Sort1 == 4) {
        Append(t, Text("DzialNr")), Append(t, Text("DzialNazwa"));
      } else {
        Append(t, Text("DzialNazwa")), Append(t, Text("DzialNr"));
      }
      break;
    case 3:
    case 7:
      if (Sort1 == 6) {
        Append(t, Text("NrInw")), Append(t, Text("NrRej"));
      } else {
        Append(t, Text("NrRej")), Append(t, Text("NrInw"));
      }
      break;
    case 4:
    case 8:
      if (Sort1 == 7) {
        Append(t, Text("NrEwid")), Append(t, Text("NazwiskoImie"));
      } else {
        Append(t, Text("NazwiskoImie")), Append(t, Text("NrEwid"));
      }
      break;
    default: break;
  }
  return t;
}

// With Grupa2 1 the result stays a single blank for every row, so NextRecord sees no subgroup
// change of its own.
std::string TBORozchTemplate::SubGroupText() const {
  // Starts with a blank that Append's joining blank follows.
  std::string t = " ";
  auto add = [&t](const std::string& part) {
    if (!part.empty()) t += " " + part;
  };
  if (Grupa2 == 2) {
    if (Sort2 == 3) add(Text("NrEwid")), add(Text("NazwiskoImie"));
    if (Sort2 == 4) add(Text("NazwiskoImie")), add(Text("NrEwid"));
  } else if (Grupa2 == 3) {
    if (Sort2 == 1) add(Text("NrRej")), add(Text("NrInw"));
    if (Sort2 == 2) add(Text("NrInw")), add(Text("NrRej"));
  }
  return t;
}

// Adds the row to the subgroup, group and overall sums at once, so it must run once per row.
// Products are matched by printed name, so with LitryNazwaSkr on, those sharing a short name are
// added together. Entries keep the order of first appearance.
void TBORozchTemplate::AddCurrentRow() {
  // Without a row, a blank name with zero amounts is booked, so an empty statement still has one
  // entry in each list.
  const bool row = Zapytanie && !Zapytanie->IsEmpty() && !Zapytanie->Eof();
  TShortString<255> name;
  name.Set(row ? Text("PozTowNazwa") : std::string());
  const Currency ilosc = row ? Zapytanie->FieldByName("Ilosc")->AsCurrency() : Currency();
  const Currency wart = row ? Zapytanie->FieldByName("WartBrutto")->AsCurrency() : Currency();
  for (TSumy* list : {SumyGrupa2.get(), SumyGrupa1.get(), SumyRazem.get()}) {
    TBORozchSuma* entry = nullptr;
    for (auto& e : *list) {
      if (e->Nazwa.Len == name.Len && std::equal(e->Nazwa.Chars, e->Nazwa.Chars + name.Len, name.Chars)) {
        entry = e.get();
        break;
      }
    }
    if (entry == nullptr) {
      list->push_back(std::make_unique<TBORozchSuma>());
      entry = list->back().get();
      entry->Nazwa = name;
    }
    entry->Ilosc += ilosc;
    entry->WartBrutto += wart;
  }
}

TBORozchTemplate::TSumy* TBORozchTemplate::SummaryList(int32_t code) const {
  switch (code) {
    case 4: return SumyGrupa2.get();
    case 5: return SumyGrupa1.get();
    case 6: return SumyRazem.get();
    default: return nullptr;
  }
}

// Returns true when the block has no further record. Codes 3, 2 and 1 are rows, subgroups and
// groups, and the level that returns false books the row. Take car A with drivers X, X, Y, then
// car B: row 2 is booked by code 3, row 3 by code 2, and row 4 by code 1 after codes 3 and 2 have
// both returned true.
bool TBORozchTemplate::NextRecord(TBlockToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  switch (code) {
    case 3:
      // Saved before the query moves, because the headings are needed afterwards both for the
      // comparison and for the "RAZEM" lines.
      Naglowek2Poprz = Naglowek2;
      Naglowek1Poprz = Naglowek1;
      Zapytanie->Next();
      if (Zapytanie->Eof()) return true;
      if (SubGroupText() != Naglowek2Poprz || GroupText() != Naglowek1Poprz) return true;
      AddCurrentRow();
      return false;
    case 2:
      // The old sums must go before the first row of the next subgroup is booked, or that row
      // would be lost with them.
      SumyGrupa2->clear();
      if (Zapytanie->Eof()) return true;
      // Set even when the group ends as well, since the branch for code 1 renews only the group
      // heading.
      Naglowek2 = Naglowek2Poprz = SubGroupText();
      if (GroupText() != Naglowek1Poprz) return true;
      AddCurrentRow();
      return false;
    case 1:
      SumyGrupa1->clear();
      if (Zapytanie->Eof()) return true;
      Naglowek1 = Naglowek1Poprz = GroupText();
      AddCurrentRow();
      return false;
    case 4:
    case 5:
    case 6: {
      // BeginBlock has already put the first entry in place, so this moves to the second. A list
      // of three returns false, false, true.
      TSumy* list = SummaryList(code);
      PierwszaPozycja = false;
      ++Indeks;
      if (Indeks < static_cast<int32_t>(list->size())) {
        Biezaca = (*list)[Indeks].get();
        return false;
      }
      return true;
    }
    default: return true;
  }
}

// Restarts a summary list at its first entry. Codes 104 and 204 return true just when Grupa2 is 1,
// the choice without subgroups.
bool TBORozchTemplate::BeginBlock(TBlockToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  switch (code) {
    case 4:
    case 5:
    case 6: {
      TSumy* list = SummaryList(code);
      Biezaca = list->empty() ? nullptr : list->front().get();
      Indeks = 0;
      PierwszaPozycja = true;
      return false;
    }
    case 104:
    case 204: return Grupa2 == 1;
    default: return false;
  }
}

// Consumption per 100 km since the car's latest earlier refuelling of the same product with a car
// card. Readings 50000 and 50500 with a quantity of 40 give 40 * 100 / 500 = 8. Without a usable
// earlier reading the result is zero.
std::string TBORozchTemplate::Zuzycie() {
  // Prepared once on first use and run again for each row with new parameters; CloseData releases
  // it.
  if (!ZapytanieLicznik) {
    ZapytanieLicznik = CreateOwnerless<TSmartQuery>();
    ZapytanieLicznik->Session = Zapytanie->Session;
    ZapytanieLicznik->SQL =
        "SELECT * FROM( SELECT NDR.LicznikKM FROM PozDokRozch PDR, NaglDokRozch NDR, NaglDokRozch NDRDo "
        "WHERE NDRDo.ID = :DokID AND NDR.IDAuto = NDRDo.IDAuto AND NDR.Data < NDRDo.Data "
        "AND Length(NDR.NrKartaAuto) > 0 AND NDR.ID = PDR.NaglDokRozchID AND PDR.PozTowID = :PozTowID "
        "ORDER BY NDR.Data DESC) LIMIT 1";
    ZapytanieLicznik->Prepare();
  }
  TSmartQuery& q = *ZapytanieLicznik;
  if (q.Active()) q.Close();
  q.ParamByName("DokID")->SetAsInteger(Zapytanie->FieldByName("ID")->AsInteger());
  q.ParamByName("PozTowID")->SetAsInteger(Zapytanie->FieldByName("PozTowID")->AsInteger());
  double zuzycie = 0;
  try {
    q.Open();
    if (!q.IsEmpty()) {
      const double p = q.FieldByName("LicznikKM")->AsFloat();
      const double c = Zapytanie->FieldByName("LicznikKM")->AsFloat();
      // The distance must be positive, which also rules out division by zero. An earlier reading
      // of 0 would count the whole mileage as the distance.
      if (c != p && p < c && p > 0) zuzycie = Zapytanie->FieldByName("Ilosc")->AsFloat() * 100 / (c - p);
    }
  } catch (...) {
    q.Close();
    throw;
  }
  q.Close();
  return FormatFloat("0.00", zuzycie);
}

// Codes in the 400s, 500s and 600s are the subgroup, group and overall sums. They share Biezaca,
// so BeginBlock must have selected the list first. An unknown code prints one blank.
void TBORozchTemplate::GetStringForToken(TFieldToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  auto row = [this](const char* f) { return Text(f); };
  auto data = [this] { return Zapytanie->FieldByName("Data")->AsDateTime(); };
  // Matches the rounding in BuildSQL: whole units when LitryNazwaSkr is on.
  auto qty = [this](Currency v) { return LitryNazwaSkr ? FormatCurr(",0", v) : FmtIlosc(v); };
  std::string s = " ";
  switch (code) {
    case 1: s = FmtDataPL(DataOd); break;
    case 2: s = FmtCzas(DataOd); break;
    case 3: s = FmtDataPL(DataDo); break;
    case 4: s = FmtCzas(DataDo); break;
    case 5: s = GetDokTypSymbol(static_cast<uint16_t>(Zapytanie->FieldByName("TypDok")->AsInteger())); break;
    case 11: s = GetAjentDane(0); break;
    case 13: s = GetDokumentyMiasto() + ": " + FmtDataPL(Now()); break;
    case 50: s = Rodzaj < std::size(kTitles) ? kTitles[Rodzaj] : ""; break;
    case 99: s = CurrentUserDesc.Imie + " " + CurrentUserDesc.Nazwisko; break;
    case 100: s = Naglowek1; break;
    case 200: s = Naglowek2; break;
    case 300: s = row("NrRej"); break;
    case 310: s = row("NrInw"); break;
    case 320: s = row("NrEwid"); break;
    case 322: s = row("NrDok"); break;
    case 325: s = FormatFloat("0", Zapytanie->FieldByName("LicznikKM")->AsFloat()); break;
    case 326: s = row("KartaDrogowa"); break;
    case 327: s = row("BOZLECENIE"); break;
    case 328: s = Zuzycie(); break;
    case 330: s = row("NazwiskoImie"); break;
    case 340: s = FmtDataPL(data()); break;
    case 350: s = FmtCzas(data()); break;
    case 360: s = row("PozTowNazwa"); break;
    case 370: s = qty(Zapytanie->FieldByName("Ilosc")->AsCurrency()); break;
    case 380: s = FmtKwota(Zapytanie->FieldByName("WartBrutto")->AsCurrency()); break;
    // The label appears on the first product line only; the lines below it get a blank.
    case 400: s = PierwszaPozycja ? "RAZEM " + Naglowek2Poprz : " "; break;
    case 460:
    case 560:
    case 660: s = Biezaca ? Biezaca->Nazwa.Get() : ""; break;
    case 470:
    case 570:
    case 670: s = qty(Biezaca ? Biezaca->Ilosc : Currency()); break;
    case 480:
    case 580:
    case 680: s = FmtKwota(Biezaca ? Biezaca->WartBrutto : Currency()); break;
    case 500: s = PierwszaPozycja ? "RAZEM " + Naglowek1Poprz : " "; break;
    case 600: s = PierwszaPozycja ? "RAZEM" : " "; break;
    default: break;
  }
  Token->SetString(s);
}

// Only the builder functions are handed over; a template object is made when one of them runs.
void PTBORozchInitialization() {
  RegisterPrintTemp(67, Build67);
  RegisterPrintTemp(201, Build201);
}

void PTBORozchFinalization() {}
