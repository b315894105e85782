/*
 * Finds the foreign currency rows taken for a document and prints them with their values and sum.
 * GetInfoOWalucie opens the header query that fits the document type, and GetStringForToken
 * chooses between the same two queries by the same constant, so the two choices must stay in
 * agreement. Block 100 walks the currency rows, and printing field 130 adds each value to
 * SumaWartosci for field 200. SetParams must precede OpenData, and the rows must be printed before
 * the total.
 */
#include "station/printouts/dmGetInfoOWalucie4Dok.h"

#include <cmath>

#include "common/TarvConst.h"
#include "common/dmMainODAC.h"
#include "platform/win/Clock.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/print/TempImg.h"

namespace {

constexpr int32_t kDokSprzedazy = 18;
constexpr int32_t kTransakcja = 104;

}  // namespace

TdmGetWaluta4Dok::TdmGetWaluta4Dok(TComponent* AOwner) : TDataModule(AOwner) {
  TOraSession* session = dmMainODAC != nullptr ? dmMainODAC->OraSession : nullptr;
  sqWalPrzych = Create<TOraQuery>(this);
  sqWalPrzych->SetName("sqWalPrzych");
  sqWalPrzych->SQL =
      "select WP.*, W.Nazwa, W.Skrot from WalutaPrzych WP, Waluta W where W.WalutaID = WP.WalutaID and DokID=:DokID "
      "and TypDokID=:TypdokID order by WP.WalutaPrzychID";
  sqGetNaglFV = Create<TOraQuery>(this);
  sqGetNaglFV->SetName("sqGetNaglFV");
  sqGetNaglFV->SQL = "select * from nagldokrozch where ID=:NaglID";
  sqGetPar = Create<TOraQuery>(this);
  sqGetPar->SetName("sqGetPar");
  // NaglID is compared with the receipt number PTS.Numer here, not with a row ID, although the
  // parameter shares its name with the one in sqGetNaglFV. The line amounts are summed per
  // transaction, and the callers read the first row without moving on.
  sqGetPar->SQL =
      "SELECT SUM(PDR.Kwota) KwotaParag, PTS.Numer, PTS.TypDok, PTS.Data, PTS.UzytkownikID, NT.NaglTrID "
      "FROM PozTrSprz PTS JOIN NaglTr NT ON NT.NaglTrID = PTS.NaglTrID "
      "JOIN PozDokRozch PDR ON PDR.PozTransakcID = PTS.ID "
      "WHERE PTS.TypDok = 12 AND PTS.Numer = :NaglID AND NT.NrParagonu = PTS.Numer "
      "GROUP BY PTS.Numer, PTS.TypDok, PTS.Data, PTS.UzytkownikID, NT.NaglTrID";
  oqGetSkrot = Create<TOraQuery>(this);
  oqGetSkrot->SetName("oqGetSkrot");
  oqGetSkrot->SQL = "select skrot from waluta where WalutaID = :WalutaID";
  for (TOraQuery* q : {sqWalPrzych, sqGetNaglFV, sqGetPar, oqGetSkrot}) q->Session = session;
}

bool TdmGetWaluta4Dok::GetInfoOWalucie(int32_t ID, int32_t TypDokID) {
  // Currency rows of a receipt are keyed by its transaction, so the given number has to be
  // translated first. For type 104 and ID 57, if the receipt query returns NaglTrID 9001, the rows
  // are looked up with DokID 9001 and type 104. A sales document keeps its own ID.
  int32_t id = ID;
  if (TypDokID == kDokSprzedazy) {
    sqGetNaglFV->Close();
    sqGetNaglFV->ParamByName("NaglID")->SetAsInteger(ID);
    sqGetNaglFV->Open();
  } else if (TypDokID == kTransakcja) {
    sqGetPar->Close();
    sqGetPar->ParamByName("NaglID")->SetAsInteger(ID);
    sqGetPar->Open();
    id = sqGetPar->FieldByName("NaglTrID")->AsInteger();
  }
  sqWalPrzych->Close();
  sqWalPrzych->ParamByName("DokID")->SetAsInteger(id);
  sqWalPrzych->ParamByName("TypdokID")->SetAsInteger(TypDokID);
  sqWalPrzych->Open();
  return !sqWalPrzych->IsEmpty();
}

// Testing Active first makes the answer false also before anything has been loaded.
bool TdmGetWaluta4Dok::ZaplaconoWaluta() { return sqWalPrzych->Active() && !sqWalPrzych->IsEmpty(); }

std::string TdmGetWaluta4Dok::GetSkrotWaluty(int32_t WalutaID) {
  try {
    oqGetSkrot->Close();
    oqGetSkrot->ParamByName("WalutaID")->SetAsInteger(WalutaID);
    oqGetSkrot->Open();
    return oqGetSkrot->FieldByName("skrot")->AsString();
  } catch (...) {
    return {};
  }
}

bool TPotwZaplWalutTemplate::SetParams(void* Data) {
  if (Data == nullptr) return false;
  Params = *static_cast<TPotwZaplWalutParams*>(Data);
  return true;
}

void TPotwZaplWalutTemplate::OpenData() {
  Dm = CreateOwnerless<TdmGetWaluta4Dok>();
  // The result can be ignored because BeginBlock asks ZaplaconoWaluta again before the rows are
  // printed.
  Dm->GetInfoOWalucie(Params.DokID, Params.TypDokID);
  // Field 130 accumulates into this sum, so it must start from zero at each opening or a second
  // rendering would include the first.
  SumaWartosci = Currency();
}

void TPotwZaplWalutTemplate::CloseData() {
  try {
    Dm.reset();
  } catch (...) {
  }
}

bool TPotwZaplWalutTemplate::BeginBlock(TBlockToken* Token) {
  // True skips the block, so a document without currency rows prints no empty row.
  if (TokenCode(Token->Name) == 100) return !Dm->ZaplaconoWaluta();
  return false;
}

bool TPotwZaplWalutTemplate::NextRecord(TBlockToken* Token) {
  if (TokenCode(Token->Name) != 100) return true;
  Dm->sqWalPrzych->Next();
  return Dm->sqWalPrzych->Eof();
}

void TPotwZaplWalutTemplate::GetStringForToken(TFieldToken* Token) {
  const bool fv = Params.TypDokID == kDokSprzedazy;
  // The two queries name their columns differently, which is why the date, amount and number below
  // each depend on fv. A column used for both kinds has to exist in both queries.
  TOraQuery* dok = fv ? Dm->sqGetNaglFV : Dm->sqGetPar;
  TOraQuery* wal = Dm->sqWalPrzych;
  std::string s = " ";
  switch (TokenCode(Token->Name)) {
    // The receipt query has no KontrahID column, hence the 0 for receipts.
    case 10: s = GetAjentDane(fv ? dok->FieldByName("KontrahID")->AsInteger() : 0); break;
    case 13: s = GetDokumentyMiasto() + " :" + FmtData(Now()); break;
    case 20: s = FmtData(dok->FieldByName(fv ? "DataSprzedazy" : "Data")->AsDateTime()); break;
    case 30: {
      const std::string tytul = GetDokTytul(static_cast<uint16_t>(dok->FieldByName("TypDok")->AsInteger()),
                                            dok->FieldByName("Data")->AsDateTime());
      s = fv ? tytul + " Nr " + dok->FieldByName("NrDok")->AsString()
             : tytul + " Nr trans. " + dok->FieldByName("Numer")->AsString();
      break;
    }
    case 40: s = FormatKwota(dok->FieldByName(fv ? "RazemWartosc" : "KwotaParag")->AsCurrency()); break;
    case 100: s = wal->FieldByName("Skrot")->AsString(); break;
    case 110: s = FmtKwota(wal->FieldByName("Ilosc")->AsCurrency()); break;
    case 120: s = FmtKurs(Currency::FromDouble(wal->FieldByName("Kurs")->AsFloat())); break;
    // Reading this field changes the total, so the form must carry it once per row: a second
    // occurrence would add the value twice. Twenty units at 4.3215 give 86.43, ten at 4.25 give
    // 42.50, and field 200 then prints the sum 128.93.
    case 130: {
      const Currency wartosc =
          Currency::FromDouble(wal->FieldByName("Ilosc")->AsFloat() * wal->FieldByName("Kurs")->AsFloat());
      SumaWartosci += wartosc;
      s = FmtKwota(wartosc);
      break;
    }
    case 200: s = FmtKwota(SumaWartosci); break;
    case 400: s = GetUzytkownikNazwa(dok->FieldByName("UzytkownikID")->AsInteger()); break;
    default: break;
  }
  Token->SetString(s);
}

namespace {

uint16_t BuildPotwZaplWalut(uint16_t ID, ObjectPtr<TPrintTemplate>& nPrintTemplate,
                            ObjectPtr<TTemplateImage>& nTemplateImage, ObjectPtr<TTokensFactory>& nTemplateControl) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TPotwZaplWalutTemplate(ID, PrintEngine)),
                            "PotwZaplWalut.ima", "PotwZaplWalut.TOK", nPrintTemplate, nTemplateImage,
                            nTemplateControl);
}

}  // namespace

void dmGetInfoOWalucie4DokInitialization() { RegisterPrintTemp(111, BuildPotwZaplWalut); }
