/*
 * Prints a goods issue and its correction from Oracle queries held in one data module, TdmRW.
 * SetParams stores the document's ID, OpenData builds the module and opens the header before the
 * lines, and CloseData drops the module. The totals are running sums: OpenData adds the first row
 * and NextRecord adds each further one, so a total is complete only once the line loop has ended.
 * Both templates ask the shared base class about a token or block first and handle just the codes
 * it does not know. The correction prints the lines of the issue it refers to, as before, change
 * and after.
 */
#include "station/printouts/PTWRW.h"

#include "common/TarvConst.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/printouts/PrintoutSupport.h"
#include "station/printouts/dmWZFV.h"

namespace {

// Columns common to both header queries. In Oracle a null joined with a blank gives a blank, so a
// document without a warehouse yields three blanks in OddzialMagazynNazwa, not an empty text; the
// test in block 405 trims for that reason.
const char* const kNaglSelect =
    "nvl(A.NrInw,'') NrInw, Kon.Logo Logo, nvl(D.Nazwa,'') DzialNazwa, nvl(D.Nr,'') DzialNr, "
    "nvl(NDR.Poczta,'') Poczta, NDR.KontrahID KontrahID, nvl(NDR.MPK,'') MPK, "
    "nvl(nvl(O.NazwaSkr||' ','')||nvl(O.Symbol||' ','')||nvl(O.Kod||' ',''),'') OddzialMagazynNazwa, "
    "nvl(KD.Dict_Name,'') Korekta ";
// Supplies the aliases A, Kon, D, O and KD that kNaglSelect reads, and expects NDR from the query
// it is put into. The outer joins keep the header row when there is no vehicle, department,
// warehouse or correction entry.
const char* const kNaglJoins =
    "LEFT JOIN AUTO A ON NDR.IDAuto = A.ID "
    "LEFT JOIN Kontrahent Kon ON NDR.KontrahID = Kon.ID "
    "LEFT JOIN BODzial D ON NDR.KontoID = D.ID "
    "LEFT JOIN OddzialMagazyn O ON NDR.OddzialMagazynID = O.ID "
    "LEFT JOIN Doc_Out_Corr_Dict KD ON NDR.ID = KD.Doc_Id ";

// Length of a text as the code page counts characters.
size_t Cp1250Length(const std::string& utf8) { return tarv::win::Utf8ToCp1250(utf8).size(); }

std::string Fmt(const char* pattern, Currency v) { return FormatCurr(pattern, v); }

uint16_t Build6(uint16_t id, ObjectPtr<TPrintTemplate>& report, ObjectPtr<TTemplateImage>& image,
                ObjectPtr<TTokensFactory>& tokens) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TRWTemplate(id, PrintEngine)), "RW.IMA", "RW.TOK", report,
                            image, tokens);
}

uint16_t Build130(uint16_t id, ObjectPtr<TPrintTemplate>& report, ObjectPtr<TTemplateImage>& image,
                  ObjectPtr<TTokensFactory>& tokens) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TRWKorTemplate(id, PrintEngine)), "RWKor.IMA",
                            "RWKor.TOK", report, image, tokens);
}

}  // namespace

// Prepares the SQL and the session but opens nothing; the templates' OpenData binds the parameters
// and opens the queries it needs.
TdmRW::TdmRW(TComponent* AOwner, TOraSession* Session) : TDataModule(AOwner) {
  squNaglRW = Create<TSmartQuery>(this);
  squNaglRW->SetName("squNaglRW");
  squNaglRW->SQL = std::string("SELECT NDR.*, nvl(DN.Uwagi,'') Przyczyna, ") + kNaglSelect +
                   "FROM NaglDokRozch NDR LEFT JOIN DodNagRozch DN ON NDR.ID = DN.ID " + kNaglJoins +
                   "WHERE NDR.ID = :pID";

  // Lines that came from a sale, once per stock batch the sale took; a line
  // without batches carries its own quantity and value and no purchase.
  squPozRW = Create<TSmartQuery>(this);
  squPozRW->SetName("squPozRW");
  // Prices and amounts are stored in hundredths, and so is the quantity when TypPozTow is 1: 250
  // gives 2.5. With a batch, the quantity is converted to purchase units: 3 sold from a purchase
  // of 2 units holding 24 sale units gives 3 * 2 / 24 = 0.25. The cost per sale unit is ZakupNetto
  // / IloscPoKSprz, or, when IloscPoKSprz is 0, the price from a purchase correction, or else the
  // purchase price converted: 48.00 * 2 / 24 = 4.00, so 3 cost 12.00. The order keeps the batches
  // of a line together.
  squPozRW->SQL =
      "SELECT PDR.LP LP, PDR.PozTowNazwa PozTowNazwa, PT.IndTow IndTow, PDR.VATWartProc/100 VATProc, "
      "PDR.VATSymbol VATSymbol, nvl(JZ.NazwaSkr,'') JedZak, nvl(JS.NazwaSkr,'') JedSprz, "
      "CASE WHEN PDP.ID IS NULL THEN decode(PT.TypPozTow, 1, PDR.Ilosc/100, PDR.Ilosc) ELSE PTPM.Ilosc END "
      "IloscSprz, "
      "PDR.CenaJed/100 CenaSprzBrutto, "
      "CASE WHEN PDP.ID IS NULL THEN 0 ELSE PTPM.Ilosc * PDP.Ilosc / PDP.IloscSprz END IloscZak, "
      "CASE WHEN PDP.ID IS NULL THEN 0 ELSE PDP.CenaJed/100 END CenaZakNetto, "
      "CASE WHEN PDP.ID IS NULL THEN 0 ELSE round(PTPM.Ilosc * CASE WHEN PDP.IloscPoKSprz = 0 THEN "
      "CASE WHEN PKP.ID IS NULL THEN PDP.CenaJed/100 * PDP.Ilosc / PDP.IloscSprz ELSE PKP.CenaZJS END "
      "ELSE PDP.ZakupNetto / PDP.IloscPoKSprz END, 4) END WartZakNetto, "
      "CASE WHEN PDP.ID IS NULL THEN PDR.Kwota/100 ELSE round(PTPM.Ilosc * PDR.CenaJed/100, 2) END "
      "WartSprzBrutto, "
      "PDR.ID PozDokrozchID, nvl(PTS.HalaNR,'') HalaNR, PDR.ID ID "
      "FROM PozDokRozch PDR "
      "JOIN PozTrSprz PTS ON PDR.PozTransakcID = PTS.ID "
      "JOIN PozTow PT ON PDR.PozTowID = PT.ID "
      "LEFT JOIN Miary JS ON PDR.JedSprzedID = JS.ID "
      "LEFT JOIN PozTrPozMag PTPM ON PTPM.PozTrSprzID = PTS.ID "
      "LEFT JOIN PozMag PM ON PTPM.PozMagID = PM.ID "
      "LEFT JOIN PozDokPrzych PDP ON PM.PozDokPrzychID = PDP.ID "
      "LEFT JOIN Miary JZ ON PDP.JedZakID = JZ.ID "
      // A purchase correction booked for this issue line: its net price per sale unit.
      "LEFT JOIN (SELECT K.ID, K.PozDokRozchID, K.PozDokPrzychID, "
      "K.ZakupNetto / K.IloscPrzedK * P.Ilosc / P.IloscSprz CenaZJS "
      "FROM PozKorPrzych K JOIN PozDokPrzych P ON K.PozDokPrzychID = P.ID) PKP "
      "ON PKP.PozDokRozchID = PDR.ID AND PKP.PozDokPrzychID = PDP.ID "
      "WHERE PDR.NaglDokRozchID = :pID "
      "ORDER BY PDR.LP, PTPM.ID";

  oqNaglRWK = Create<TOraQuery>(this);
  oqNaglRWK->SetName("oqNaglRWK");
  // NDR is the correction and NDRRW the issue it refers to. The inner join and TypDok = 4 leave
  // the result empty when there is no such issue. IDRW is what the correction's OpenData needs to
  // fetch the lines.
  oqNaglRWK->SQL = std::string("SELECT NDR.*, nvl(DN.Uwagi,'') Przyczyna, ") + kNaglSelect +
                   ", NDRRW.Data DataRW, NDRRW.NrDok NrDokRW, NDRRW.ID IDRW "
                   "FROM NaglDokRozch NDR JOIN NaglDokRozch NDRRW ON NDR.DotyczyDokID = NDRRW.ID "
                   "LEFT JOIN DodNagRozch DN ON NDR.DodID = DN.ID " +
                   kNaglJoins + "WHERE NDR.ID = :pID AND NDRRW.TypDok = 4";

  oraGetNaglTR = Create<TOraQuery>(this);
  oraGetNaglTR->SetName("oraGetNaglTR");
  // Finds the loyalty card and points through one issue line, whose NAGLTRID leads to the sale
  // header.
  oraGetNaglTR->SQL =
      "SELECT DISTINCT N.loyaltyCardNr, N.KeltPunkty from NaglTR N , PozDokRozch PDR WHERE N.NAGLTRID = "
      "pdr.NAGLTRID AND pdr.ID = :PozDokRozchID";

  oqPozDokKor = Create<TOraQuery>(this);
  oqPozDokKor->SetName("oqPozDokKor");
  oqPozDokKor->SQL = "select * from PozKorPrzych where PozDokRozchID = :PozDokRozchID";

  // A query created above must also be listed here, or it is left without this session.
  for (TOraDataSet* q : std::initializer_list<TOraDataSet*>{squNaglRW, squPozRW, oqNaglRWK, oraGetNaglTR, oqPozDokKor}) {
    q->Session = Session;
  }
}

// ------------------------------------------------------------------ shared

void TRWTemplateBase::CreateModule() {
  // The module gets no owner component, so this pointer governs its lifetime; a repeated call
  // replaces the earlier module and its queries.
  Module.reset(Create<TdmRW>(nullptr, HostStationSession("RW")));
}

// Data must point to a TDrukDokParams. A null pointer or an ID of 0 is refused with false.
bool TRWTemplateBase::SetParams(void* Data) {
  if (Data == nullptr) return false;
  const auto& p = *static_cast<const TDrukDokParams*>(Data);
  ID = p.ID;
  Duplikat = p.Duplikat;
  return ID != 0;
}

void TRWTemplateBase::CloseData() { Module.reset(); }

// Adds the current row to the totals, so it must run exactly once per row. The correction neither
// resets nor prints SumaIlosc, which is why the quantity depends on CountsQuantity.
void TRWTemplateBase::AddLine() {
  TSmartQuery* q = Module->squPozRW;
  SumaWartSprz += Currency::FromDouble(q->FieldByName("WartSprzBrutto")->AsFloat());
  SumaWartZak += Currency::FromDouble(q->FieldByName("WartZakNetto")->AsFloat());
  if (CountsQuantity()) SumaIlosc += Currency::FromDouble(q->FieldByName("IloscSprz")->AsFloat());
}

// True means the loop is finished. Blocks other than 1 have no rows to step through and end after
// one pass. In block 1 the row is added after the move: rows of 10.00 and 5.50 give a total of
// 10.00 after OpenData and 15.50 after the first call.
bool TRWTemplateBase::NextRecord(TBlockToken* Token) {
  if (TokenCode(Token->Name) != 1) return true;
  TSmartQuery* q = Module->squPozRW;
  q->Next();
  if (q->Eof()) return true;
  AddLine();
  return false;
}

// A closed or empty header gives an empty text, so callers can treat a missing document like an
// empty field.
std::string TRWTemplateBase::Head(const char* field) const {
  TOraDataSet* h = Header();
  if (h == nullptr || !h->Active() || h->IsEmpty()) return {};
  return h->FieldByName(field)->AsString();
}

std::string TRWTemplateBase::Line(const char* field) const {
  TSmartQuery* q = Module ? Module->squPozRW : nullptr;
  if (q == nullptr || !q->Active() || q->IsEmpty()) return {};
  return q->FieldByName(field)->AsString();
}

// An absent line counts as zero, matching the empty text that Line returns.
Currency TRWTemplateBase::LineCurr(const char* field) const {
  TSmartQuery* q = Module ? Module->squPozRW : nullptr;
  if (q == nullptr || !q->Active() || q->IsEmpty()) return {};
  return Currency::FromDouble(q->FieldByName(field)->AsFloat());
}

// Returns true when it has filled the token itself. Token 90 must come before 91, because it
// stores the part of the name that did not fit. With a width of 20 and a name of 45 characters, 90
// leaves 25 over, the first 91 takes 20 of them and the next 91 the last 5.
bool TRWTemplateBase::NameField(int32_t code, TFieldToken* Token) {
  if (code == 90) {
    const std::string name = Line("PozTowNazwa");
    Token->SetString(name);
    // The token's width counts code-page characters, so the name is measured
    // the same way.
    if (Token->Width < Cp1250Length(name)) {
      ResztaNazwy = Token->Buffer.size() > Token->Width ? Token->Buffer.substr(Token->Width) : std::string();
      // A non-zero width marks the name as too long, and block 11 is printed on that condition.
      SzerokoscNazwy = Token->Width;
    } else {
      ResztaNazwy.clear();
      SzerokoscNazwy = 0;
    }
    return true;
  }
  if (code == 91) {
    // The remainder was cut from the token's buffer, not from the UTF-8 name, so it is handed over
    // through SetString8.
    Token->SetString8(ResztaNazwy);
    // Printing consumes the text, so token 91 must be evaluated once per continuation row; a
    // second evaluation would skip part of the name.
    ResztaNazwy.erase(0, std::min<size_t>(Token->Width, ResztaNazwy.size()));
    return true;
  }
  return false;
}

// Joins the recipient's details into one text, with "@" closing the logo and address parts. The
// correction passes nipAlways as true and gets the NIP label even for an empty number, while the
// issue drops an empty number or "0".
std::string TRWTemplateBase::RecipientBlock(bool nipAlways) const {
  std::string t;
  const std::string logo = Head("Logo");
  if (GlobalSettingBool("Dokumenty", "DrukujLogo") && !logo.empty()) t = " Logo " + logo + "@";
  const std::string ulica = Head("UlicaNumer");
  t += Head("KontrahNazwa") + "@" + GetUlicaPrefix(ulica) + ulica + "," + " " + Head("KodPoczt") + " " +
       GetPocztaText(Head("Poczta")) + Head("Miejscowosc") + "@";
  const std::string nip = Trim(Head("NIP"));
  if (nipAlways) {
    t += "NIP " + Head("NIP");
  } else if (!nip.empty() && nip != "0") {
    t += "NIP " + Head("NIP");
  }
  const std::string regon = Trim(Head("Regon"));
  if (!regon.empty() && regon != "0") t += " REGON " + Head("Regon");
  const std::string numerRej = Head("NumerRej");
  // The registration label appears when a number is stored, and also when a vehicle is set without
  // a driver: IdAuto 7 with IdKierowca 0 prints it even if the number is empty.
  if ((StrToIntDef(Head("IdAuto"), 0) > 0 && StrToIntDef(Head("IdKierowca"), 0) == 0) || !numerRej.empty()) {
    t += " , Nr rej " + Trim(numerRej);
  }
  const std::string nrInw = Head("NrInw");
  if (!nrInw.empty()) t += " , Nr inw " + Trim(nrInw);
  return t;
}

// Answers the tokens that both documents share. On false, s is untouched, so the caller's default
// blank survives into its own switch. Token 60 reads the date straight from the header, which must
// therefore be open.
bool TRWTemplateBase::CommonField(int32_t code, std::string& s) const {
  switch (code) {
    case 10: s = GetAjentDane(StrToIntDef(Head("KontrahID"), 0)); break;
    case 35: s = GetDokRodzajOpis(Head("TypTransakcji"), Head("KodKoszt")); break;
    case 40: s = Head("MPK"); break;
    case 41: s = Head("RodzKoszt"); break;
    case 42: s = Head("KodKoszt"); break;
    case 43: s = Head("DzialNazwa"); break;
    case 44: s = Head("DzialNr"); break;
    case 55: s = Head("Przyczyna"); break;
    case 60: s = FmtData(Header()->FieldByName("Data")->AsDateTime()); break;
    case 85: s = IntToStr(StrToIntDef(Line("LP"), 0)); break;
    case 400: s = GetUzytkownikNazwa(StrToIntDef(Head("UzytkownikID"), 0)); break;
    case 410: s = Head("OdbiorcaDok"); break;
    case 1110: s = Head("MPK"); break;
    default: return false;
  }
  return true;
}

// The return value tells whether the code is known here; skip tells whether the block is left out.
bool TRWTemplateBase::CommonBlockSkip(int32_t code, bool& skip) const {
  switch (code) {
    // Reads what token 90 left behind, so the name must be printed before this block is tested.
    case 11: skip = SzerokoscNazwy == 0; return true;
    case 400: skip = StrToIntDef(Head("LicznikKM"), 0) == 0; return true;
    case 555: skip = (StrToIntDef(Head("StanDokumentu"), 0) & 1) == 0; return true;
    // The duplicate mark needs both the station setting and the caller's flag.
    case 666: skip = !(GlobalSettingBool("Dokumenty", "DrukujDuplikat") && Duplikat); return true;
    default: return false;
  }
}

// ------------------------------------------------------------------ issue

void TRWTemplate::OpenData() {
  CreateModule();
  // The totals are cleared here because AddLine accumulates, and a second rendering would
  // otherwise continue from the first.
  SumaIlosc = SumaWartSprz = SumaWartZak = Currency();
  Module->squNaglRW->ParamByName("pID")->SetAsInteger(ID);
  Module->squNaglRW->Open();
  TSmartQuery* lines = Module->squPozRW;
  lines->ParamByName("pID")->SetAsInteger(ID);
  lines->Open();
  int32_t firstLine = 0;
  if (!lines->IsEmpty()) {
    // NextRecord moves before it adds, so the first row has to be counted here.
    AddLine();
    firstLine = lines->FieldByName("PozDokrozchID")->AsInteger();
  }
  TOraQuery* card = Module->oraGetNaglTR;
  // The card is looked up through the document's first line; a document without lines binds 0.
  card->ParamByName("PozDokRozchID")->SetAsInteger(firstLine);
  try {
    card->Open();
    if (!card->IsEmpty()) {
      NrKarty = card->FieldByName("loyaltyCardNr")->AsString();
      Punkty = card->FieldByName("KeltPunkty")->AsInteger();
    }
  } catch (...) {
    card->Close();
    throw;
  }
  card->Close();
}

void TRWTemplate::GetStringForToken(TFieldToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  // NameField comes first and is called once per token, since it writes the token itself and uses
  // up the stored remainder. Codes unknown to all three steps print a single blank.
  if (NameField(code, Token)) return;
  std::string s = " ";
  if (CommonField(code, s)) {
    Token->SetString(s);
    return;
  }
  switch (code) {
    case 1: s = GetVatSymbol(StrToIntDef(Line("VATSymbol"), 0), 0); break;
    case 13: s = GetDokumentyMiasto(); break;
    case 14: s = FmtDataPL(Now()); break;
    case 20: s = RecipientBlock(false); break;
    case 30:
      // A document of type 18 with transaction type "IW" is titled as a transfer between
      // warehouses instead of taking its title from GetDokTytul.
      if (StrToIntDef(Head("TypDok"), 0) == 18 && Head("TypTransakcji") == "IW") {
        s = "PRZESUNIĘCIE MIĘDZYMAGAZYNOWE MM- NR " + Head("NrDok");
      } else {
        s = GetDokTytul(static_cast<uint16_t>(StrToIntDef(Head("TypDok"), 0)), Now()) + " NR " + Head("NrDok");
      }
      break;
    case 50: s = FormatFloat("#", StrToIntDef(Head("LicznikKM"), 0)); break;
    case 65: s = Head("Korekta"); break;
    case 95: {
      std::string t = Line("IndTow");
      if (!Line("HalaNR").empty()) t += " (" + Line("HalaNR") + ")";
      // Trimming removes the leading blank when there is no index: HalaNR "3" alone gives "(3)",
      // and with index "120" the text is "120 (3)".
      s = Trim(t);
      break;
    }
    case 100: s = FormatCurr("0", LineCurr("VATProc")); break;
    // Two decimals are always shown and up to four when needed, so 1.5 keeps a trailing zero and
    // 0.125 keeps its third digit.
    case 250: s = Fmt("0.00##", LineCurr("IloscSprz")); break;
    case 255: s = Fmt("0.00##", SumaIlosc); break;
    case 260: s = Line("JedSprz"); break;
    case 270: s = FmtKwotaBezSep(LineCurr("CenaSprzBrutto")); break;
    case 280: s = FmtKwotaBezSep(LineCurr("WartSprzBrutto")); break;
    case 285: s = FmtKwotaBezSep(SumaWartSprz); break;
    case 350: s = Fmt("0.00##", LineCurr("IloscZak")); break;
    case 360: s = Line("JedZak"); break;
    case 370: s = FmtKwotaBezSep(LineCurr("CenaZakNetto")); break;
    case 380: s = Fmt("0.0000", LineCurr("WartZakNetto")); break;
    case 385: s = Fmt("0.0000", SumaWartZak); break;
    case 405: s = Head("OddzialMagazynNazwa"); break;
    case 500: s = NrKarty; break;
    case 501: s = IntToStr(Punkty); break;
    default: break;
  }
  Token->SetString(s);
}

// True leaves the block out. A "-" as the reason and a "." as the MPK count as not filled in.
bool TRWTemplate::BeginBlock(TBlockToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  bool skip = false;
  if (CommonBlockSkip(code, skip)) return skip;
  switch (code) {
    case 405: return Trim(Head("OddzialMagazynNazwa")).empty();
    case 500: return Head("Przyczyna").empty() || Head("Przyczyna") == "-";
    case 550: return Trim(Head("Korekta")).empty();
    case 560: return Head("MPK").empty() || Head("MPK") == ".";
    // Tests a single bit of the state: 4097 prints the block, 4095 does not.
    case 600: return (StrToIntDef(Head("StanDokumentu"), 0) & 4096) == 0;
    default: return false;
  }
}

// ------------------------------------------------------------------ correction

void TRWKorTemplate::OpenData() {
  CreateModule();
  SumaWartSprz = SumaWartZak = Currency();
  Module->oqNaglRWK->ParamByName("pID")->SetAsInteger(ID);
  // The header must be open before the lines are bound, because the lines belong to the original
  // issue, whose ID is the header's IDRW. Without a header row, 0 is bound instead.
  Module->oqNaglRWK->Open();
  TSmartQuery* lines = Module->squPozRW;
  lines->ParamByName("pID")->SetAsInteger(StrToIntDef(Head("IDRW"), 0));
  lines->Open();
  if (!lines->IsEmpty()) AddLine();
}

void TRWKorTemplate::GetStringForToken(TFieldToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  if (NameField(code, Token)) return;
  std::string s = " ";
  if (CommonField(code, s)) {
    Token->SetString(s);
    return;
  }
  // Before the correction, the change, and after it (nothing left).
  auto three = [&](int32_t base, const char* pattern, Currency v) {
    // The three codes must be consecutive from base. A quantity of 5 gives 5.00 for 250, -5.00 for
    // 251 and 0.00 for 252.
    if (code == base) return Fmt(pattern, v);
    if (code == base + 1) return Fmt(pattern, -v);
    return Fmt(pattern, Currency());
  };
  switch (code) {
    case 1:
    case 2: s = GetVatSymbol(StrToIntDef(Line("VATSymbol"), 0), 0); break;
    case 13: s = GetDokumentyMiasto() + ": " + FmtDataPL(Now()); break;
    case 20: s = RecipientBlock(true); break;
    case 30:
      s = GetDokTytul(static_cast<uint16_t>(StrToIntDef(Head("TypDok"), 0)), Now()) + " NR " + Head("NrDok");
      break;
    case 50: s = IntToStr(StrToIntDef(Head("LicznikKM"), 0)); break;
    case 70:
      s = "Dotyczy dokumentu RW " + Head("NrDokRW") + " z dnia " +
          FmtDataPL(Header()->FieldByName("DataRW")->AsDateTime());
      break;
    case 95: s = Line("IndTow"); break;
    case 100:
    case 102: s = FormatCurr("0", LineCurr("VATProc")); break;
    case 250:
    case 251:
    case 252: s = three(250, "0.00", LineCurr("IloscSprz")); break;
    case 260:
    case 261:
    case 262: s = Line("JedSprz"); break;
    case 270:
    case 272: s = FmtKwotaBezSep(LineCurr("CenaSprzBrutto")); break;
    // The unit price is the same before and after, so its change is zero; the correction takes
    // back the quantity and the value.
    case 271: s = FmtKwotaBezSep(Currency()); break;
    case 280:
    case 281:
    case 282: s = three(280, "0.00", LineCurr("WartSprzBrutto")); break;
    case 350:
    case 351:
    case 352: s = three(350, "0.00", LineCurr("IloscZak")); break;
    case 360:
    case 361:
    case 362: s = Line("JedZak"); break;
    case 370:
    case 372: s = FmtKwotaBezSep(LineCurr("CenaZakNetto")); break;
    case 371: s = FmtKwotaBezSep(Currency()); break;
    case 380:
    case 381:
    case 382: s = three(380, "0.0000", LineCurr("WartZakNetto")); break;
    // These totals cover the rows read so far, so they belong after the line loop.
    case 480:
    case 481:
    case 482: s = three(480, "0.0000", SumaWartSprz); break;
    case 580:
    case 581:
    case 582: s = three(580, "0.0000", SumaWartZak); break;
    default: break;
  }
  Token->SetString(s);
}

bool TRWKorTemplate::BeginBlock(TBlockToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  bool skip = false;
  if (CommonBlockSkip(code, skip)) return skip;
  switch (code) {
    case 500: return Head("Przyczyna").empty();
    case 600: {
      const int32_t stan = StrToIntDef(Head("StanDokumentu"), 0);
      // Both bits are required: a state of 36 prints the block, while 4 or 32 alone leaves it out.
      return (stan & 4) == 0 || (stan & 32) == 0;
    }
    default: return false;
  }
}

// Must run before printout 6 or 130 is requested, as it ties those numbers to their builders.
void PTWRWInitialization() {
  RegisterPrintTemp(6, Build6);
  RegisterPrintTemp(130, Build130);
}

// The unit holds nothing but constant SQL fragments, so there is nothing to release.
void PTWRWFinalization() {}
