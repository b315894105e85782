/*
 * Renders a sale receipt and the header page of an invoice correction by answering the print
 * engine's calls for blocks and field tokens. SetParams must succeed first, because it loads what
 * the later calls read; the correction also needs OpenData for its remarks. BeginBlock returns
 * true to leave a block out, NextRecord returns true when a loop has ended, and GetStringForToken
 * picks a text by the number in the token's name. The receipt reads live queries and adds up its
 * totals while its lines are walked, whereas the correction works from two records held in memory.
 * CloseData releases what either of them holds.
 */
#include "station/printouts/dmWZFV.h"

#include <cmath>

#include "common/TarvConst.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "station/business/RecObject.h"
#include "station/business/eFakSprzDM.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/printouts/PrintoutSupport.h"

namespace {

// The table numbers have two uses: 18 or 44 selects the table requested from the access pool,
// while 18 and 103 are also bound as type ids in the RefDok queries of SaleDate. The length limits
// below count CP1250 characters, not UTF-8 bytes.
constexpr uint16_t kTableNaglDokRozch = 18;
constexpr uint16_t kTableNaglDokRozchQMV = 44;
constexpr int32_t kTableNaglPar = 103;
constexpr size_t kNazwaChars = 121;
constexpr size_t kNrRejChars = 20;
constexpr size_t kPlatnikChars = 225;
constexpr size_t kRodoChars = 160;

bool Present(const std::string& s) { return !s.empty(); }

std::string PackedDate(const char* pattern, TData d) {
  std::string s;
  FormatPackedDate(pattern, d, s);
  return s;
}

std::string PackedTime(const char* pattern, TCzas t) {
  std::string s;
  FormatPackedTime(pattern, t, s);
  return s;
}

TDateTime PackedDateTime(TData d, TCzas t) { return PackedDateToDateTime(d) + PackedTimeToDateTime(t); }

uint16_t Build90(uint16_t id, ObjectPtr<TPrintTemplate>& report, ObjectPtr<TTemplateImage>& image,
                 ObjectPtr<TTokensFactory>& tokens) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TParagTemplate(id, PrintEngine)), "PARAG.IMA",
                            "FAKTURA.TOK", report, image, tokens);
}

uint16_t Build204(uint16_t id, ObjectPtr<TPrintTemplate>& report, ObjectPtr<TTemplateImage>& image,
                  ObjectPtr<TTokensFactory>& tokens) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TFVKorNaglTemplate(id, PrintEngine)), "FVKORNAGL.IMA",
                            "FVKORNAGL.TOK", report, image, tokens);
}

}  // namespace

// CP1250 holds one byte per character, so cutting bytes there cuts whole characters and cannot
// split a Polish letter that takes two bytes in UTF-8. For example "żółw" with n = 2 gives "żó",
// where two UTF-8 bytes would hold only "ż". A text that already fits is returned as given,
// without the round trip through the code page.
std::string CutChars(const std::string& Text, size_t n) {
  std::string bytes = tarv::win::Utf8ToCp1250(Text);
  if (bytes.size() <= n) return Text;
  bytes.resize(n);
  return tarv::win::Cp1250ToUtf8(bytes);
}

std::string AddressLines(const std::string& UlicaNumer, const std::string& Poczta, const std::string& Miejscowosc,
                         const std::string& KodPoczt) {
  // A street of "." counts as no street, just like an empty one. With Poczta empty as well, code
  // "00-001" and town "Warszawa" give the single line "00-001 Warszawa@".
  const bool ulica = Present(UlicaNumer) && UlicaNumer != ".";
  std::string t;
  if (Present(Poczta)) {
    if (ulica) t += GetUlicaPrefix(UlicaNumer) + UlicaNumer + "," + " ";
    t += Miejscowosc + "@" + KodPoczt + " " + GetPocztaText(Poczta) + "@";
  } else {
    if (ulica) t += GetUlicaPrefix(UlicaNumer) + UlicaNumer + "@";
    t += KodPoczt + " " + Miejscowosc + "@";
  }
  return t;
}

// The query is only prepared here and belongs to this module, so it goes away with it. ReadDodInfo
// binds NaglRozchID, opens it and closes it again, which lets one query serve both documents.
TdmWZFak::TdmWZFak(TComponent* AOwner, TOraSession* Session) : TDataModule(AOwner) {
  quGetDodInfo = Create<TOraQuery>(this);
  quGetDodInfo->SetName("quGetDodInfo");
  quGetDodInfo->SQL = "select * from DodNagRozch where ID = :NaglRozchID";
  quGetDodInfo->Session = Session;
}

// ------------------------------------------------------------------ receipt

TField* TParagTemplate::Row(const ComponentPtr<TSmartQuery>& q, const char* field) {
  // A released query is refused like an empty one. NextRecord drops Pozycje and StawkiVAT when
  // their loops end, so a line token placed after its block raises here, with the field name in
  // the message, instead of reading a null pointer.
  if (!q || !q->Active() || q->IsEmpty()) throw Exception("Brak danych: " + std::string(field));
  return q->FieldByName(field);
}

std::string TParagTemplate::Head(const char* field) const { return Row(Naglowek, field)->AsString(); }

// Data must point to a TDrukDokParams; its values are copied, so it need not outlive the call. The
// query object is kept between calls, but it is closed and given its SQL anew, because the
// register chosen by DokQMV decides which tables are read.
bool TParagTemplate::SetParams(void* Data) {
  if (Data == nullptr) return false;
  const auto& p = *static_cast<const TDrukDokParams*>(Data);
  NrTransakcji = p.ID;
  DokQMV = p.DokQMV;
  Duplikat = p.Duplikat;
  TOraSession* session = HostStationSession("paragonu");
  if (!Naglowek) Naglowek = CreateOwnerless<TSmartQuery>();
  if (Naglowek->Active()) Naglowek->Close();
  Naglowek->Session = session;
  // The join runs through the document lines, so one transaction can return several rows. The
  // cursor is left on the first one, and the header fields are read from there.
  Naglowek->SQL = std::string(
                      "SELECT PTR.Data, P.NaglTrID, PTR.TypTransakcji, N.NrRej, N.Odbiorca, K.Nazwa, K.NIP, "
                      "K.Miejscowosc, K.KodPoczt, K.UlicaNumer, K.Poczta, K.Regon, N.KontrahID, PTR.UzytkownikID, "
                      "N.HalaNr ") +
                  (DokQMV != 0 ? "FROM NaglTrQMV N, PozTrSprzQMV PTR, POZDOKROZCHQMV P "
                               : "FROM NaglTr N, PozTrSprz PTR, POZDOKROZCH P ") +
                  "LEFT JOIN Kontrahent K ON N.KontrahID = K.ID "
                  "WHERE PTR.Numer = :pNrTr AND PTR.ID = P.POZTRANSAKCID AND N.NaglTrID = P.NagltrID";
  Naglowek->ParamByName("pNrTr")->SetAsInteger(NrTransakcji);
  Naglowek->Open();
  if (Naglowek->IsEmpty()) return false;
  ReadFormyPl();
  return true;
}

// Builds two texts from the payment rows: the names alone, and the names with amounts. It needs an
// open, non-empty header, since both the session and NAGLTRID come from it, which is why SetParams
// calls it last.
void TParagTemplate::ReadFormyPl() {
  FormyPlNazwy.clear();
  FormyPlKwoty.clear();
  ComponentPtr<TdmeFakSprz> formy(Create<TdmeFakSprz>(nullptr));
  formy->SetSession(Naglowek->Session);
  formy->OpenformPlat_Paragon(Naglowek->FieldByName("NAGLTRID")->AsInteger());
  int count = 0;
  for (TSmartQuery* q = formy->sqFormPL; !q->Eof(); q->Next(), ++count) {
    const std::string nazwa = q->FieldByName("NAZWA")->AsString();
    const std::string kwota = FmtKwota(q->FieldByName("KWOTA")->AsCurrency());
    if (count == 0) {
      FormyPlNazwy = nazwa;
      FormyPlKwoty = nazwa + " " + kwota + " zł";
    } else {
      FormyPlNazwy += "," + nazwa;
      FormyPlKwoty += " , " + nazwa + " " + kwota + " zł";
    }
  }
  // A single payment needs no amount beside its name. Clearing the text makes token 80 fall back
  // to FormyPlNazwy, so one row A prints "A", while rows A and B print both names, each with its
  // amount.
  if (count == 1) FormyPlKwoty.clear();
}

void TParagTemplate::CloseData() {
  Naglowek.reset();
  Pozycje.reset();
  StawkiVAT.reset();
}

// Opens the query behind a block and leaves it on the first row, so the fields can be read before
// NextRecord is called. True means there is nothing to print. The suffix "QMV" switches the
// document tables to the register that SetParams was given.
bool TParagTemplate::BeginBlock(TBlockToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  const std::string qmv = DokQMV != 0 ? "QMV" : "";
  switch (code) {
    case 1: {
      SumaKwota = SumaVAT = Currency();
      if (!Pozycje) Pozycje = CreateOwnerless<TSmartQuery>();
      if (Pozycje->Active()) Pozycje->Close();
      Pozycje->Session = HostStationSession("paragonu");
      // Amounts are stored in hundredths and VATWartProc in hundredths of a percent, so dividing
      // it by 100 gives the percentage and by 10000 the fraction. VAT is taken out of the gross
      // amount: Kwota 12300 at VATWartProc 2300 is 123.00 / 1.23 * 0.23 = 23.00. Only quantities
      // with TypPozTow 1 are divided by 100.
      Pozycje->SQL =
          "SELECT PDR.Lp, PDR.PozTowNazwa, PT.SWW, PT.IndTow, JM.NazwaSkr, PDR.VATSymbol, "
          "PDR.VATWartProc/100 VATProcent, PDR.RabatProc TypRab, PDR.RabatWartosc/100 RabatWart, "
          "decode (PT.TypPozTow, 1, PDR.Ilosc/100, PDR.Ilosc) Ilosc, PDR.CenaJed/100 CenaJed, PDR.Kwota/100 Kwota, "
          "round((PDR.Kwota/100)/(1+PDR.VATWartProc/10000)*PDR.VATWartProc/10000,2) WartVAT "
          "FROM Miary JM, PozTow PT, PozDokRozch" +
          qmv + " PDR, PozTrSprz" + qmv +
          " PTR "
          "WHERE PTR.Numer = :pNrTr AND PDR.PozTransakcID = PTR.ID AND PDR.PozTowID = PT.ID "
          "AND JM.ID = PDR.JedSprzedID ORDER BY PDR.Lp";
      Pozycje->ParamByName("pNrTr")->SetAsInteger(NrTransakcji);
      Pozycje->Open();
      if (Pozycje->IsEmpty()) return true;
      // The first row is counted here because NextRecord adds a row only after moving to it. Lines
      // of 10, 20 and 30 start the sum at 10 and then bring it to 30 and 60.
      SumaKwota = Pozycje->FieldByName("Kwota")->AsCurrency();
      SumaVAT = Pozycje->FieldByName("WartVAT")->AsCurrency();
      return false;
    }
    case 2: {
      if (!StawkiVAT) StawkiVAT = CreateOwnerless<TSmartQuery>();
      if (StawkiVAT->Active()) StawkiVAT->Close();
      StawkiVAT->Session = HostStationSession("paragonu");
      // VAT is rounded per line before it is summed, as in the line query. Rounding the group
      // total instead could give another result: two lines of 0.03 at 23% yield 0.01 + 0.01 =
      // 0.02, but 0.06 rounded once yields 0.01.
      StawkiVAT->SQL =
          "SELECT PDR.VATSymbol, PDR.VATWartProc/100 VATProcent, SUM(PDR.Kwota/100) Kwota, "
          "SUM(round((PDR.Kwota/100)/(1+PDR.VATWartProc/10000)*PDR.VATWartProc/10000,2)) WartVAT "
          "FROM PozDokRozch" +
          qmv + " PDR, PozTrSprz" + qmv +
          " PTR "
          "WHERE PTR.Numer = :pNrTr AND PDR.PozTransakcID = PTR.ID "
          "GROUP BY PDR.VATSymbol, PDR.VATWartProc ORDER BY PDR.VATSymbol";
      StawkiVAT->ParamByName("pNrTr")->SetAsInteger(NrTransakcji);
      StawkiVAT->Open();
      return StawkiVAT->IsEmpty();
    }
    // The duplicate mark needs both the setting and the flag passed to SetParams; if either is
    // off, the block is left out.
    case 666: return !(GlobalSettingBool("Dokumenty", "DrukujDuplikat") && Duplikat);
    default: return false;
  }
}

// Moves the loop of block 1 or 2 by one row. At the end the query is released, while the sums stay
// for the total tokens that follow. Other blocks are not loops, so they end after one pass.
bool TParagTemplate::NextRecord(TBlockToken* Token) {
  switch (TokenCode(Token->Name)) {
    case 1:
      Pozycje->Next();
      if (Pozycje->Eof()) {
        Pozycje.reset();
        return true;
      }
      SumaKwota += Pozycje->FieldByName("Kwota")->AsCurrency();
      SumaVAT += Pozycje->FieldByName("WartVAT")->AsCurrency();
      return false;
    case 2:
      StawkiVAT->Next();
      if (StawkiVAT->Eof()) {
        StawkiVAT.reset();
        return true;
      }
      return false;
    default: return true;
  }
}

// Joins the buyer's data with "@" as the line separator. A tax number of "0" is treated as
// missing, the same as an empty one.
std::string TParagTemplate::Buyer() const {
  std::string t = Head("Nazwa") + "@";
  t += AddressLines(Head("UlicaNumer"), Head("Poczta"), Head("Miejscowosc"), Head("KodPoczt"));
  const std::string nip = Head("NIP");
  if (Present(nip) && nip != "0") t += "NIP " + nip;
  const std::string regon = Head("Regon");
  if (Present(regon) && regon != "0") t += " REGON " + regon;
  const std::string nrRej = Head("NrRej");
  if (Present(nrRej)) t += " , Nr rej " + nrRej;
  return t;
}

// Each case fetches just the row it needs, so header and total tokens still work when no line
// query is open. Tokens 85 to 180 and token 1 need block 1 running; tokens 190 to 220 and token 2
// need block 2. A number without a case prints a single space.
void TParagTemplate::GetStringForToken(TFieldToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  auto pos = [this](const char* f) { return Row(Pozycje, f); };
  auto rate = [this](const char* f) { return Row(StawkiVAT, f); };
  auto headDate = [this] { return Row(Naglowek, "Data")->AsDateTime(); };
  std::string s = " ";
  switch (code) {
    case 1: s = GetVatSymbol(StrToIntDef(pos("VATSymbol")->AsString(), 0), headDate()); break;
    case 2: s = GetVatSymbol(StrToIntDef(rate("VATSymbol")->AsString(), 0), headDate()); break;
    case 10:
      s = DokQMV != 0 ? GetSprzedawcaDane() : GetAjentDane(Row(Naglowek, "KontrahID")->AsInteger());
      break;
    case 13: s = GetDokumentyMiasto(); break;
    case 14: s = FmtDataPL(Now()); break;
    case 20: s = Buyer(); break;
    case 30: s = "PARAGON NR " + FormatFloat("0", NrTransakcji); break;
    case 35: s = GetDokRodzajOpis(Head("TypTransakcji"), ""); break;
    case 60: s = FormatDateTime("dd.mm.yyyy hh:nn", headDate()); break;
    case 80: s = !FormyPlKwoty.empty() ? FormyPlKwoty : FormyPlNazwy; break;
    case 85: s = FormatFloat("0", pos("Lp")->AsFloat()); break;
    case 90: s = pos("PozTowNazwa")->AsString(); break;
    case 95: s = pos("IndTow")->AsString(); break;
    case 100: s = FormatCurr(",0.####", pos("Ilosc")->AsCurrency()); break;
    case 110: s = FmtKwota(pos("CenaJed")->AsCurrency()); break;
    case 120: s = FmtKwota(pos("Kwota")->AsCurrency()); break;
    case 130: s = FmtKwota(Currency::FromInt(std::llround(pos("VATProcent")->AsFloat()))); break;
    case 140: s = FmtKwota(pos("WartVAT")->AsCurrency()); break;
    // Net is gross minus the rounded VAT rather than a separately rounded value, so the two parts
    // always add up to the gross: 123.00 - 23.00 = 100.00.
    case 150: s = FmtKwota(pos("Kwota")->AsCurrency() - pos("WartVAT")->AsCurrency()); break;
    case 160: s = pos("NazwaSkr")->AsString(); break;
    case 170: s = pos("SWW")->AsString(); break;
    case 180: {
      const Currency rabat = pos("RabatWart")->AsCurrency();
      // Without a discount the field gets no text at all.
      if (rabat <= Currency()) return;
      s = FmtKwota(rabat) + (pos("TypRab")->AsInteger() == 1 ? " %" : " zł/jm");
      break;
    }
    case 190: s = FmtKwota(rate("Kwota")->AsCurrency()); break;
    case 200: s = FmtKwota(rate("VATProcent")->AsCurrency()); break;
    case 210: s = FmtKwota(rate("WartVAT")->AsCurrency()); break;
    case 220: s = FmtKwota(rate("Kwota")->AsCurrency() - rate("WartVAT")->AsCurrency()); break;
    case 360:
    case 420: s = FmtKwota(SumaKwota); break;
    case 370: s = FmtKwota(SumaVAT); break;
    case 380: s = FmtKwota(SumaKwota - SumaVAT); break;
    // The amount in words is built from whole grosze. Rounding matters because a binary fraction
    // can fall just short: 0.29 * 100 comes out slightly below 29, and truncation would turn it
    // into 28.
    case 390: s = KwotaSlownieGr(std::llround(SumaKwota.ToDouble() * 100), "PLN"); break;
    case 400: s = GetUzytkownikNazwa(Row(Naglowek, "UzytkownikID")->AsInteger()); break;
    case 410: s = Head("Odbiorca"); break;
    case 1110: s = ""; break;
    default: break;
  }
  Token->SetString(s);
}

// ------------------------------------------------------------------ correction

TFVKorNaglTemplate::~TFVKorNaglTemplate() { Release(); }

// Can be called repeatedly: CloseData, the destructor and a failed SetParams all end here, and
// clearing Dostep keeps the object from being returned twice. The pool is checked as well, since
// it may already be gone when a template is destroyed.
void TFVKorNaglTemplate::Release() {
  if (Dostep != nullptr && DBAccessPool != nullptr) DBAccessPool->ReleaseReadOnly(Dostep);
  Dostep = nullptr;
  DokKorekta.reset();
  DokFaktura.reset();
}

bool TFVKorNaglTemplate::SetParams(void* Data) {
  if (Data == nullptr) return false;
  const auto& p = *static_cast<const TDrukDokParams*>(Data);
  LinieRODO = std::make_unique<std::vector<std::string>>();
  DokQMV = p.DokQMV;
  if (DBAccessPool == nullptr) return false;
  // DokQMV picks the table once, and both reads below go through this one access object, so the
  // correction and its invoice come from the same register.
  Dostep = DBAccessPool->AcquireReadOnly(DokQMV != 0 ? kTableNaglDokRozchQMV : kTableNaglDokRozch);
  if (Dostep == nullptr) return false;
  DokKorekta = std::make_unique<TRecNaglDokRozch>();
  DokKorekta->ID = p.ID;
  bool ok = Dostep->Read(DokKorekta.get());
  if (ok) {
    DokFaktura = std::make_unique<TRecNaglDokRozch>();
    // The link to the corrected document is known only once the correction has been read, so the
    // order of the two reads is fixed.
    DokFaktura->ID = DokKorekta->DotyczyDokID;
    ok = Dostep->Read(DokFaktura.get());
  }
  // A refused printout is not closed by every caller: give the pool its
  // object back now.
  if (!ok) Release();
  return ok;
}

// Fills info from the additional-data row of document id. Without a row, info keeps its earlier
// values, which for a fresh object means empty texts and both print flags off. The query is closed
// at the end because OpenData runs it again for the other document.
void TFVKorNaglTemplate::ReadDodInfo(TdmWZFak& module, int32_t id, TDodInfo& info) {
  TOraQuery& q = *module.quGetDodInfo;
  q.ParamByName("NaglRozchID")->SetAsInteger(id);
  q.Open();
  if (!q.IsEmpty()) {
    info.Uwagi1 = q.FieldByName("Uwagi1")->AsString();
    info.Uwagi2 = q.FieldByName("Uwagi2")->AsString();
    info.NrWiniety = q.FieldByName("NrWiniety")->AsString();
    info.NrDowoduTozsamosci = q.FieldByName("NrDowoduTozsamosci")->AsString();
    info.Uwagi = q.FieldByName("Uwagi")->AsString();
    // Uwagi does not switch this flag on: it has its own token 54 and block 554, which test the
    // text directly.
    info.DrukujUwagi = !info.Uwagi1.empty() || !info.Uwagi2.empty() || !info.NrDowoduTozsamosci.empty();
    info.DrukujWiniete = !info.NrWiniety.empty();
  }
  q.Close();
}

void TFVKorNaglTemplate::OpenData() {
  if (!DokKorekta) return;
  // The module is created outside the try, so a missing host session still stops the printout;
  // only failures in reading the remarks are tolerated. If the correction's row fails, the
  // invoice's row is not tried either.
  ComponentPtr<TdmWZFak> module(Create<TdmWZFak>(nullptr, HostStationSession("korekty faktury")));
  // The remarks are optional on the page: a failure leaves them out, but is
  // written to the print log.
  try {
    ReadDodInfo(*module, DokKorekta->ID, Korekta);
    ReadDodInfo(*module, DokKorekta->DotyczyDokID, Faktura);
  } catch (const Exception& e) {
    WriteTemplateLog("TFVKorNaglTemplate.OpenData DodNagRozch: " + e.Message());
  } catch (const std::exception& e) {
    WriteTemplateLog(std::string("TFVKorNaglTemplate.OpenData DodNagRozch: ") + e.what());
  }
}

void TFVKorNaglTemplate::CloseData() {
  Release();
  LinieRODO.reset();
}

// Returns the date given by the caller unless the invoice was made from other documents; then the
// dates of those documents replace it. The references come from the invoice even when the
// correction's date is asked for. The time of day is added only in the plain case, and only when
// the setting is on.
std::string TFVKorNaglTemplate::SaleDate(TData data, TCzas czas) const {
  const TRecNaglDokRozch& f = *DokFaktura;
  std::string d = PackedDate("YYYYMMDD", data);
  const std::string t = PackedTime("HHMM", czas);
  if (f.TypDok == 1 && (f.DotyczyTypDok == 3 || f.DotyczyTypDok == 12)) {
    ComponentPtr<TSmartQuery> q = CreateOwnerless<TSmartQuery>();
    q->Session = HostStationSession("korekty faktury");
    if (f.DotyczyTypDok == 3) {
      q->SQL =
          "SELECT MIN(NDR.DATA) Od, MAX(NDR.DATA) Do FROM NaglDokRozch NDR, RefDok RD WHERE RD.ID_Rec = :pDokID "
          "AND ID_Typ = :dbaIDNaglDokRozch AND RD.ID_TypDotyczy = :dbaIDNaglDokRozch AND RD.ID_RecDotyczy = NDR.ID";
    } else {
      q->SQL =
          "SELECT MIN(PTS.DATA) Od, MAX(PTS.DATA) Do FROM PozTrSprz PTS, RefDok RD WHERE RD.ID_Rec = :pDokID "
          "AND ID_Typ = :dbaIDNaglDokRozch AND RD.ID_TypDotyczy = :dbaIDNaglPar AND RD.ID_RecDotyczy = PTS.Numer";
      q->ParamByName("dbaIDNaglPar")->SetAsInteger(kTableNaglPar);
    }
    q->ParamByName("pDokID")->SetAsInteger(f.ID);
    q->ParamByName("dbaIDNaglDokRozch")->SetAsInteger(kTableNaglDokRozch);
    q->Open();
    // MIN and MAX return one row even when nothing matches, so the null checks are what detect
    // missing references. In that case the caller's date stays, without the time.
    if (!q->IsEmpty() && !q->FieldByName("Od")->IsNull() && !q->FieldByName("Do")->IsNull()) {
      const TDateTime od = q->FieldByName("Od")->AsDateTime();
      const TDateTime dd = q->FieldByName("Do")->AsDateTime();
      const bool skrot = f.DotyczyTypDok == 3 ? GlobalSettingBool("Dokumenty", "DataSkrNaFakturzezWZ")
                                              : GlobalSettingBool("Dokumenty", "DataSkrNaFakturzeZPar");
      if (skrot) {
        d = FormatDateTime("yyyy.mm", dd);
      } else {
        d = FmtData(od);
        // Only the days are compared, so documents from 08:00 and 17:00 of one day print a single
        // date and not a range. With the short form, the month of the latest document is printed
        // alone.
        if (DateOf(od) != DateOf(dd)) d += "-" + FmtData(dd);
      }
    }
  } else if (GlobalSettingBool("Dokumenty", "GodzinaNaDokumentach")) {
    d += " " + t;
  }
  return d;
}

// Builds the payer's lines, either as one block of limited length (token 502) or with only the
// name limited (token 501). A payer that cannot be loaded gives an empty text, so the rest of the
// page still prints.
std::string TFVKorNaglTemplate::Payer(int32_t id, bool oneString) const {
  ObjectPtr<TKontrahRecObject> payer;
  try {
    payer.reset(new TKontrahRecObject(id));
  } catch (const Exception&) {
    return {};
  }
  const TRecKontrahent& r = *payer->Kontrah;
  const std::string nip = r.NIP.Get();
  const std::string nipLine = Present(nip) && nip != "0" ? "NIP " + nip : "";
  std::string t;
  if (oneString) {
    t = r.Nazwa.Get() + "@" + "ul. " + r.UlicaNumer.Get() + "," + " " + r.KodPoczt.Get() + " " +
        r.Miejscowosc.Get() + "@";
    // The block is one 8-bit string of 225 characters: the name and address
    // give way so that the tax number always fits.
    const size_t nipChars = tarv::win::Utf8ToCp1250(nipLine).size();
    // The tax line is measured in CP1250 first and appended uncut. "NIP 1234567890" takes 14
    // characters, which leaves 225 - 14 = 211 for the name and address.
    t = CutChars(t, kPlatnikChars > nipChars ? kPlatnikChars - nipChars : 0);
  } else {
    // The "@" counts towards the limit of 121, so a name of up to 120 characters keeps its
    // separator.
    t = CutChars(r.Nazwa.Get() + "@", kNazwaChars) + GetUlicaPrefix(r.UlicaNumer.Get()) + r.UlicaNumer.Get() + "," +
        " " + r.KodPoczt.Get() + " " + GetPocztaText(r.Poczta.Get()) + r.Miejscowosc.Get() + "@";
  }
  return t + nipLine;
}

void TFVKorNaglTemplate::GetStringForToken(TFieldToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  // Both records are required before any token is looked at, so even tokens with a fixed text
  // raise when SetParams has failed or CloseData has run.
  if (!DokKorekta || !DokFaktura) throw Exception("Brak dokumentu korekty");
  const TRecNaglDokRozch& f = *DokFaktura;
  const TRecNaglDokRozch& k = *DokKorekta;
  auto seller = [this](int32_t kontrahID) { return DokQMV != 0 ? GetSprzedawcaDane() : GetAjentDane(kontrahID); };
  auto buyer = [](const TRecNaglDokRozch& r) {
    std::string t = CutChars(r.KontrahNazwa.Get() + "@", kNazwaChars);
    t += AddressLines(r.UlicaNumer.Get(), r.Poczta.Get(), r.Miejscowosc.Get(), r.KodPoczt.Get());
    const std::string nip = r.NIP.Get();
    if (Present(nip) && nip != "0") t += "NIP " + nip;
    const std::string regon = r.REGON.Get();
    if (Present(regon) && regon != "0") t += " REGON " + regon;
    const std::string numerRej = r.NumerRej.Get();
    // A registration number written on the document wins over the vehicle's own. With NumerRej
    // empty, IdAuto 7 and IdKierowca 0 the number is looked up by vehicle; with IdKierowca 3 it is
    // left out.
    if ((r.IdAuto > 0 && r.IdKierowca == 0) || Present(numerRej)) {
      const std::string n = CutChars(Present(numerRej) ? numerRej : GetAutoNrRej(r.IdAuto), kNrRejChars);
      if (!n.empty()) t += " , Nr rej " + n;
    }
    return t;
  };
  auto title = [](const TRecNaglDokRozch& r) {
    return GetDokTytul(static_cast<uint16_t>(r.TypDok), PackedDateTime(r.Data, r.Czas)) + " NR " + r.NrDok.Get();
  };
  auto remarks = [](TDodInfo& info) {
    std::string t = info.NrDowoduTozsamosci;
    if (!t.empty()) t += "  ";
    // With a second remark the identity document is not printed: kept as
    // the station has always printed it.
    const std::string s = !info.Uwagi2.empty() ? "Uwagi: " + info.Uwagi1 + " ," + " " + info.Uwagi2
                                               : t + "Uwagi: " + info.Uwagi1;
    // Producing the text also switches the flag off, so BeginBlock leaves the remarks block out
    // the next time it is reached.
    info.DrukujUwagi = false;
    return s;
  };
  auto days = [](TData d, int32_t n) {
    // The date is a by-value copy, so adding days does not change the record it came from.
    AddDaysPackedDate(d, n);
    return PackedDate("YYYYMMDD", d);
  };
  std::string s;
  switch (code) {
    case 10:
    case 210: s = seller(k.KontrahID); break;
    case 110: s = seller(f.KontrahID); break;
    case 13: s = GetDokumentyMiasto(); break;
    case 14: {
      TData today{};
      PackedToday(today);
      s = PackedDate("DDMMYYYY", today);
      break;
    }
    case 20:
    case 220: s = buyer(k); break;
    case 120: s = buyer(f); break;
    case 30: {
      // The sale date printed here is the invoice's own date, as the
      // station has always printed it.
      std::string sprzedaz = PackedDate("YYYYMMDD", f.Data);
      // Drops the three characters after the seventh, leaving the year and month for an invoice
      // whose DotyczyTypDok is 3. The size check keeps erase from raising on a shorter text.
      if (f.DotyczyTypDok == 3 && sprzedaz.size() >= 7) sprzedaz.erase(7, 3);
      s = "Korekta dotyczy " +
          std::string(f.TypDok == 1 ? "faktury VAT " : f.TypDok == 2 ? "rachunku uproszczonego " : "") + "nr " +
          f.NrDok.Get() + " z dnia " + PackedDate("YYYYMMDD", f.Data) + ", data sprzedaży " + sprzedaz;
      break;
    }
    case 40: s = PackedDate("YYYYMMDD", k.Data); break;
    case 50: s = title(k); break;
    case 54: s = Trim(Korekta.Uwagi); break;
    case 112: s = AnsiUpperCase(GlobalSettingString("Dokumenty", "FaktoringInfo")); break;
    case 130:
    case 230: s = title(f); break;
    case 150: s = SaleDate(f.DataSprzedazy, f.CzasSprzedazy); break;
    case 250: s = SaleDate(k.DataSprzedazy, k.CzasSprzedazy); break;
    case 160:
    case 260: s = PackedDate("YYYYMMDD", f.Data); break;
    case 170: s = days(f.Data, f.TerminPl); break;
    case 270: s = days(f.Data, k.TerminPl); break;
    case 180: s = GetFormaPlNazwa(f.FormaPl); break;
    case 280: s = GetFormaPlNazwa(k.FormaPl); break;
    case 304: s = "Mechanizm podzielonej płatności."; break;
    case 400: s = GetUzytkownikNazwa(k.UzytkownikId); break;
    case 410: s = k.OdbiorcaDok.Get(); break;
    case 501: s = Payer(f.PlatnikId, false); break;
    case 502: s = Payer(k.PlatnikId, true); break;
    case 710:
      // Only reads the current line; NextRecord moves the index. The bounds check leaves the field
      // empty when block 710 has not loaded any lines.
      if (LinieRODO && IndeksRODO < static_cast<int32_t>(LinieRODO->size())) {
        s = CutChars((*LinieRODO)[IndeksRODO], kRodoChars);
      }
      break;
    case 910: s = remarks(Faktura); break;
    case 920: s = remarks(Korekta); break;
    case 911:
      s = Faktura.NrWiniety;
      Faktura.DrukujWiniete = false;
      break;
    case 921:
      s = Korekta.NrWiniety;
      Korekta.DrukujWiniete = false;
      break;
    case 1110: s = f.MPK.Get(); break;
    default: break;
  }
  Token->SetString(s);
}

bool TFVKorNaglTemplate::BeginBlock(TBlockToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  // The notice is handled before the records are checked because it does not depend on them. The
  // text is loaded again and the index reset on each entry, so the block can be printed more than
  // once.
  if (code == 710) {
    LinieRODO = std::make_unique<std::vector<std::string>>(SplitLines(GetRODOInfo()));
    IndeksRODO = 0;
    return LinieRODO->empty();
  }
  if (!DokKorekta || !DokFaktura) return false;
  const TRecNaglDokRozch& f = *DokFaktura;
  const TRecNaglDokRozch& k = *DokKorekta;
  switch (code) {
    // A PlatnikId of 0 means there is no payer to print, so the block around token 501 or 502 is
    // skipped and no contractor is looked up.
    case 101: return f.PlatnikId == 0;
    case 102: return k.PlatnikId == 0;
    case 112: return !CzyFaktoring(f.KontrahID);
    // Block numbers and token numbers are separate sets: token 210 is a seller, but block 210
    // holds the correction's remarks. Blocks 200 and 220 follow the invoice's flags, which tokens
    // 910 and 911 clear; blocks 210 and 230 follow the correction's, cleared by tokens 920 and
    // 921.
    case 200: return !Faktura.DrukujUwagi;
    case 210: return !Korekta.DrukujUwagi;
    case 220: return !Faktura.DrukujWiniete;
    case 230: return !Korekta.DrukujWiniete;
    case 305: return k.SplitPayment != 1;
    case 554: return Trim(Korekta.Uwagi).empty();
    case 555: return (k.StanDokumentu & 1) == 0;
    default: return false;
  }
}

// Block 710 is the only loop on this page. The index moves before the test, so with three lines
// the calls return false, false and true.
bool TFVKorNaglTemplate::NextRecord(TBlockToken* Token) {
  if (TokenCode(Token->Name) != 710) return true;
  ++IndeksRODO;
  return !LinieRODO || IndeksRODO >= static_cast<int32_t>(LinieRODO->size());
}

// Ties each printout number to its builder; until this has run, neither printout is registered.
void dmWZFVInitialization() {
  RegisterPrintTemp(90, Build90);
  RegisterPrintTemp(204, Build204);
}

void dmWZFVFinalization() {}
