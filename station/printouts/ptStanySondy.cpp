/*
 * Fills the tank-probe printout from three queries held in one data module. BuildStanySond makes
 * the template; SetParams then chooses the form of the product names, OpenData creates dm and
 * opens its queries, NextRecord moves the query behind a block, and GetStringForToken turns the
 * current row into text. Both of these reach through dm, so they need OpenData before them and
 * must not run after CloseData.
 */
#include "station/printouts/ptStanySondy.h"

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "common/dmMainODAC.h"
#include "platform/vcl/controls/Forms.h"
#include "platform/win/Clock.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/printouts/PrintoutSupport.h"

namespace {

uint16_t BuildStanySond(uint16_t PrintTemplateID, ObjectPtr<TPrintTemplate>& nPrintTemplate,
               ObjectPtr<TTemplateImage>& nTemplateImage, ObjectPtr<TTokensFactory>& nTemplateControl) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TStanySondTemplate(PrintTemplateID, PrintEngine)),
                            "STANYSOND.IMA", "STANYSOND.TOK", nPrintTemplate, nTemplateImage, nTemplateControl);
}

// A reading kept in hundredths, as printed.
std::string Reading(TField* f) { return FmtKwota(Currency::FromRaw(f->AsLargeInt() * 100)); }

}  // namespace

TdmStanySond::TdmStanySond(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmStanySond");
  // The joins are inner ones, so a reading whose store, tank or product row is missing drops out.
  // Nothing limits S.Data, so each stored reading gives a row of its own.
  squStanySond = NewHostQuery(
      this, "squStanySond",
      "SELECT M.Nazwa ZbNazwa, M.Nr ZbNr, M.Symbol ZbSymbol, PT.Nazwa PozTowNazwa, PT.NazwaSkr PozTowNazwaSkr, "
      "S.Data, S.Temperature, S.Height, S.Water, S.Volume, S.TCVolume, S.WaterVol, S.Ullage "
      "FROM Magazyny M, PozTow PT, SONDAINVENTORY S, Zbiornik Z "
      "WHERE S.MagID = M.ID AND S.ZbID = Z.ID AND Z.PozTowID = PT.ID");
  // S.Data is part of the grouping, so only volumes of the same time are added: two tanks of one
  // product read at 10:00 with 500 and 700 give 1200, and a tank read at 10:05 gives another row.
  oqStanySondZbiorczo = NewHostQuery(
      this, "oqStanySondZbiorczo",
      "SELECT PT.NazwaSkr PozTowNazwaSkr, PT.Nazwa PozTowNazwa, S.Data, SUM(S.Volume) Volume "
      "FROM PozTow PT, SONDAINVENTORY S, Zbiornik Z WHERE S.ZbID = Z.ID AND Z.PozTowID = PT.ID "
      "GROUP BY PT.NazwaSkr, PT.Nazwa, S.Data");
  qGetDate = NewHostQuery(this, "qGetDate", "SELECT MAX(S.Data) DATA FROM SONDAINVENTORY S");
}

bool TStanySondTemplate::SetParams(void* /*Data*/) {
  // Without the settings object the full names are printed.
  NazwaSkrocona =
      AppGlobalRegAccess ? AppGlobalRegAccess->ReadBool("Raporty", "RaportSondNazwaSkroconaPaliwa", false) : false;
  return true;
}

void TStanySondTemplate::OpenData() {
  dm.reset(Create<TdmStanySond>(Application()));
  dm->squStanySond->Open();
  dm->oqStanySondZbiorczo->Open();
  dm->qGetDate->Open();
}

void TStanySondTemplate::CloseData() { dm.reset(); }

bool TStanySondTemplate::NextRecord(TBlockToken* Token) {
  TOraQuery* q = nullptr;
  switch (TokenCode(Token->Name)) {
    case 1: q = dm->squStanySond; break;
    case 3: q = dm->oqStanySondZbiorczo; break;
    default: return true;
  }
  // Open already stands on the first row, so the query moves on before the end is tested. True
  // means the block has no further row, which is also the answer for a block code without a query.
  q->Next();
  return q->Eof();
}

void TStanySondTemplate::GetStringForToken(TFieldToken* Token) {
  TOraQuery* s = dm->squStanySond;
  // Both queries name their product columns alike, so one function serves the tank lines and the
  // product totals.
  auto nazwa = [this](TOraQuery* q) {
    return q->FieldByName(NazwaSkrocona ? "PozTowNazwaSkr" : "PozTowNazwa")->AsString();
  };
  auto latest = [this](std::string (*format)(TDateTime)) {
    // MAX over an empty table still yields one row, with a null date, which prints as a blank.
    TField* d = dm->qGetDate->FieldByName("DATA");
    return d->IsNull() ? std::string(" ") : format(d->AsDateTime());
  };
  std::string value;
  switch (TokenCode(Token->Name)) {
    case 10: value = GetAjentDane(0); break;
    case 13: {
      const std::string miasto =
          AppGlobalRegAccess ? AppGlobalRegAccess->ReadString("Dokumenty", "Miasto", " ") : std::string(" ");
      value = miasto + ": " + FmtDataPL(Now());
      break;
    }
    case 30: value = latest(FmtData); break;
    case 40: value = latest(FmtCzas); break;
    case 99: value = GetUzytkownikNazwa(CurrentUserDesc.ID); break;
    case 110: value = s->FieldByName("ZbNazwa")->AsString(); break;
    case 111: value = s->FieldByName("ZbNr")->AsString(); break;
    case 112: value = s->FieldByName("ZbSymbol")->AsString(); break;
    case 120: value = nazwa(s); break;
    // Reading multiplies by 100 because Currency counts in ten-thousandths: a stored 1234 becomes
    // raw 123400, that is 12.34.
    case 130: value = Reading(s->FieldByName("Temperature")); break;
    case 150: value = Reading(s->FieldByName("Height")); break;
    case 160: value = Reading(s->FieldByName("Water")); break;
    case 180: value = Reading(s->FieldByName("Volume")); break;
    case 190: value = Reading(s->FieldByName("TCVolume")); break;
    case 200: value = Reading(s->FieldByName("WaterVol")); break;
    case 210: value = Reading(s->FieldByName("Ullage")); break;
    case 300: value = nazwa(dm->oqStanySondZbiorczo); break;
    case 310: value = Reading(dm->oqStanySondZbiorczo->FieldByName("Volume")); break;
    default: break;
  }
  // A code not handled above sets an empty text.
  Token->SetString(value);
}

void ptStanySondyInitialization() { RegisterPrintTemp(kPrintStanySond, BuildStanySond); }

void ptStanySondyFinalization() {}
