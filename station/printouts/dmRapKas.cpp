/*
 * Prepares the queries of a till report: payments by form, cash documents, currencies, transfers
 * between tills and earlier reports. The constructor opens none of them; it names each one,
 * attaches the host session, null without the main module, and assembles the SQL from shared
 * fragments, so summary and detail apply the same conditions. Variable filters are macros stored
 * switched off. Code using the module activates the filters it wants and sets the parameters
 * before opening a query.
 */
#include "station/printouts/dmRapKas.h"

#include <string>

#include "common/dmMainODAC.h"

namespace {

// The conditions a payment of the view FPL (alias D, its form F) must meet
// to count for a till and period: a numbered document; invoices issued for
// delivery notes only when the note was not paid in cash, cash delivery
// notes only then; nothing issued for a receipt.
const std::string kFplConditions =
    " D.Data between :DataOd and :DataDo and LENGTHB(D.NrDok) > 0"
    " and not (D.TypDok in (1, 10) and NVL(D.DotyczyTypDok, 0) = 3 and KELT_BIT_AND(D.StanDokumentu, :sdWZGotowka) <> 0)"
    " and not (D.TypDok in (3, 29) and KELT_BIT_AND(D.StanDokumentu, :sdWZGotowka) = 0)"
    " and NVL(D.DotyczyTypDok, 0) <> :tdParagon and D.KasaID = :KasaID ";

// Documents with the lowest bit of StanDok set are left out: 4 passes, 5 does not. The four macros
// come from this text, so a query built on it needs CardMacros after its SQL has been assigned.
const std::string kKasaConditions =
    " N.TypDok = :TypDok and N.Data between :DataOD and :DataDO and N.KasaID = :KasaID"
    " and KELT_BIT_AND(N.StanDok, 1) = 0 &CASHBACK &NOCASHBACK &CREDITCARD &NOCREDITCARD";

// One row of a payment per document, as the detailed list shows it.
const std::string kFplDocumentRow =
    "select D.FormaPLID ID, F.Nazwa, F.Typ, case when F.Typ = :tfpGotowka then 0 else 1 end TermPl,"
    " D.NrDok, D.Data, DECODE(D.TypDok, :tdParagonAnul, :tdParagon, D.TypDok) TypDok, D.Kwota,"
    " K.NIP, K.Nazwa KontrahNazwa, K.Logo"
    " from FPL D JOIN FormPlat F ON F.ID = D.FormaPLID LEFT JOIN Kontrahent K ON K.ID = D.KontrahID"
    " where";

void CardMacros(TOraQuery* q) {
  // NVL matters in the two negative filters: for a null RodzajTransakcji a plain comparison would
  // be neither true nor false, and the row would vanish. A filter and its negative exclude each
  // other, so activating both returns no documents.
  const std::pair<const char*, const char*> macros[] = {
      {"CASHBACK", " and N.RodzajTransakcji = 'C'"},
      {"NOCASHBACK", " and not NVL(N.RodzajTransakcji, '1') = 'C'"},
      {"CREDITCARD", " and N.RodzajTransakcji = 'Z'"},
      {"NOCREDITCARD", " and not NVL(N.RodzajTransakcji, '1') = 'Z'"},
  };
  for (const auto& [name, value] : macros) {
    q->MacroByName(name)->Value = value;
    q->MacroByName(name)->Active = false;
  }
}

// Call this after the SQL is set, since the macro is found in that text. The value must bring its
// own leading " and", because it is inserted straight after existing conditions.
void Macro(TOraQuery* q, const char* name, const char* value) {
  q->MacroByName(name)->Value = value;
  q->MacroByName(name)->Active = false;
}

}  // namespace

TdmRapKas::TdmRapKas(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmRapKas");
  TOraSession* session = dmMainODAC != nullptr ? dmMainODAC->OraSession : nullptr;
  // The pointer type is deduced and returned unchanged, so one helper serves both TSmartQuery and
  // TOraQuery members.
  auto query = [&](auto* q, const char* name, const std::string& sql) {
    q->SetName(name);
    q->Session = session;
    q->SQL = sql;
    return q;
  };

  // Amounts of cash documents are stored in hundredths: 12345 comes out as 123.45. NVL turns the
  // sum over no documents into 0 instead of null.
  squKPKWZb = query(new TSmartQuery(this), "squKPKWZb",
                    "select NVL(SUM(N.KwotaRazem), 0) / 100 Kwota from NaglDokKasa N where" + kKasaConditions);
  CardMacros(squKPKWZb);
  // Returns a row per line, not per document, so a document with three lines appears three times
  // with the same number and date.
  squKPKW = query(new TSmartQuery(this), "squKPKW",
                  "select N.NrDok, N.Data, N.KontrahNazwa, N.NIP, P.Nazwa, P.Kwota / 100 Kwota"
                  " from NaglDokKasa N JOIN PozDokKasa P ON P.NaglDokID = N.ID where" +
                      kKasaConditions + " order by N.Data");
  CardMacros(squKPKW);
  // One payment form can give two rows, because the grouping also separates payments with a zero
  // or null TerminPL from the rest.
  squFormPlatZb = query(new TSmartQuery(this), "squFormPlatZb",
                        "select D.FormaPLID ID, F.Nazwa, F.Typ, case when F.Typ = :tfpGotowka then 0 else 1 end TermPl,"
                        " SUM(D.Kwota) Kwota from FPL D JOIN FormPlat F ON F.ID = D.FormaPLID where" +
                            kFplConditions +
                            "&tylkoGotowka"
                            " group by F.Typ, F.Nazwa, case when NVL(D.TerminPL, 0) = 0 then 0 else 1 end, D.FormaPLID"
                            " order by F.Typ, F.Nazwa, case when NVL(D.TerminPL, 0) = 0 then 0 else 1 end, D.FormaPLID");
  Macro(squFormPlatZb, "tylkoGotowka", " and F.Typ = 1");
  // DECODE gives documents of type tdParagonAnul the type tdParagon, in the row as well as in the
  // order, so both kinds stand together by date.
  squFormPlatParDet = query(new TSmartQuery(this), "squFormPlatParDet",
                            kFplDocumentRow + kFplConditions +
                                "&tylkoGotowka order by F.Typ, F.Nazwa, TermPl,"
                                " DECODE(D.TypDok, :tdParagonAnul, :tdParagon, D.TypDok), D.Data");
  Macro(squFormPlatParDet, "tylkoGotowka", " and F.Typ = 1");

  // Each product is rounded to four places before summing. Three rows of 1 at 4.12344 give 3 ×
  // 4.1234 = 12.3702, where rounding the sum would give 12.3703. Grouping by Kurs keeps one
  // currency taken at two rates as two rows.
  const std::string currencies =
      " W.WalutaID, WA.Skrot, W.Kurs, SUM(W.Ilosc) Ilosc, SUM(ROUND(W.Ilosc * W.Kurs, 4)) Wartosc"
      " from %T W LEFT JOIN Waluta WA ON WA.WalutaID = W.WalutaID"
      " where W.KasaID = :KasaID and W.Data between :DataOd and :DataDo"
      " group by W.WalutaID, WA.Skrot, W.Kurs order by W.WalutaID, WA.Skrot, W.Kurs";
  // A table name cannot be a bound parameter, so it is put into the text in place of %T. The
  // fragment must contain that mark, since replace raises when find does not succeed.
  auto currencyQuery = [&](const char* name, const char* table) {
    std::string sql = "select" + currencies;
    sql.replace(sql.find("%T"), 2, table);
    return query(new TOraQuery(this), name, sql);
  };
  oqWalPrzych = currencyQuery("oqWalPrzych", "WalutaPrzych");
  oqWalRozch = currencyQuery("oqWalRozch", "WalutaRozch");

  // This table lives in memory and has no SQL to define its columns, so they are added here and
  // must exist before it is opened and filled.
  vtRoznicaWalut = new TVirtualTable(this);
  vtRoznicaWalut->SetName("vtRoznicaWalut");
  vtRoznicaWalutWalutaID = vtRoznicaWalut->AddField("WalutaID", TFieldType::ftInteger);
  vtRoznicaWalutWalutaNazwa = vtRoznicaWalut->AddField("WalutaNazwa", TFieldType::ftString, 20);
  vtRoznicaWalutIlosc = vtRoznicaWalut->AddField("Ilosc", TFieldType::ftCurrency);
  vtRoznicaWalutIloscPocz = vtRoznicaWalut->AddField("IloscPocz", TFieldType::ftCurrency);
  vtRoznicaWalutIloscKonc = vtRoznicaWalut->AddField("IloscKonc", TFieldType::ftCurrency);

  // The halves are joined with "union all" because a plain union would merge equal amounts: two
  // lines of 500 must give 10.00, not 5.00. A null NrParagonu counts as 0, so lines of such
  // transactions are left out.
  oqFiscSum = query(new TOraQuery(this), "oqFiscSum",
                    "select NVL(SUM(X.Kwota), 0) / 100 Brutto from ("
                    " select P.Kwota from PozTrSprz T JOIN PozDokRozch P ON P.ID = T.PozDokRozchID"
                    " JOIN NaglTr R ON R.NaglTrID = T.NaglTrID"
                    " where T.TypDok in (:tdParagon, :tdParagonAnul) and T.Data between :DataOd and :DataDo"
                    " and T.KasaID = :KasaID and NVL(R.NrParagonu, 0) <> 0"
                    " union all"
                    " select P.Kwota from NaglDokRozch N JOIN PozDokRozch P ON P.NaglDokRozchID = N.ID"
                    " JOIN NaglTr R ON R.NaglTrID = P.NaglTrID"
                    " where N.Data between :DataOd and :DataDo and N.KasaID = :KasaID and NVL(R.NrParagonu, 0) <> 0"
                    ") X");

  // Documents other than receipts keep a row each, while receipts are merged per payment form and
  // day: receipts of 10, 20 and 30 in one form on one day become a single row of 60. Both halves
  // must keep the same columns in the same order, and the sorting uses column names because D and
  // F are unknown outside the halves. The one macro switches the filter in both.
  squFormPlatParZb = query(new TSmartQuery(this), "squFormPlatParZb",
                           kFplDocumentRow + kFplConditions +
                               "and D.TypDok not in (:tdParagon, :tdParagonAnul) &tylkoGotowka"
                               " union all"
                               " select D.FormaPLID ID, F.Nazwa, F.Typ,"
                               " case when F.Typ = :tfpGotowka then 0 else 1 end TermPl, 'Zbiorczo' NrDok,"
                               " TRUNC(D.Data) Data, :tdParagon TypDok, SUM(D.Kwota) Kwota,"
                               " NULL NIP, NULL KontrahNazwa, NULL Logo"
                               " from FPL D JOIN FormPlat F ON F.ID = D.FormaPLID where" +
                               kFplConditions +
                               "and D.TypDok in (:tdParagon, :tdParagonAnul) &tylkoGotowka"
                               " group by D.FormaPLID, F.Nazwa, F.Typ, TRUNC(D.Data)"
                               " order by Typ, Nazwa, TermPl, TypDok, Data");
  Macro(squFormPlatParZb, "tylkoGotowka", " and F.Typ = 1");

  oqNaglRapKas = query(new TOraQuery(this), "oqNaglRapKas",
                       "select R.*, K.Nazwa KasaNazwa from NaglRapKas R LEFT JOIN Kasa K ON K.ID = R.KasaID"
                       " where R.NaglRapKasID = :ID");
  oqPozRapKas = query(new TOraQuery(this), "oqPozRapKas",
                      "select P.*, W.Skrot from PozRapKasWal P LEFT JOIN Waluta W ON W.WalutaID = P.WalutaID"
                      " where P.NaglRapKasID = :ID order by P.ID");
  // The report before this one of the same till: a period ending where this
  // one starts at another till is not its opening balance.
  oqPrevNaglRapKas = query(new TOraQuery(this), "oqPrevNaglRapKas",
                           "select P.* from NaglRapKas P JOIN NaglRapKas R ON P.DataDo = R.DataOd AND P.KasaID = R.KasaID"
                           " where R.NaglRapKasID = :ID order by P.NaglRapKasID desc");
  // Newest first, with the higher NaglRapKasID winning between equal end dates, so the first row
  // is the till's latest report.
  oqLastNaglRapKasByKasa = query(new TOraQuery(this), "oqLastNaglRapKasByKasa",
                                 "select NaglRapKasID, KasaID, UzytkownikID, DataOd, DataDo, NrDok, Gotowka, Stan"
                                 " from NaglRapKas where KasaID = :KasaID order by DataDo desc, NaglRapKasID desc");
  // Adds up the movement of cash in the till. Only the cash document lines are divided by 100; the
  // other parts are summed as stored. Payments of 500, a tdKP line of 10000, another line of 3000,
  // a transfer in of 50 and one out of 200 give 500 + 100 - 30 + 50 - 200 = 420.
  oqGotowka = query(new TOraQuery(this), "oqGotowka",
                    "select NVL(SUM(X.Kwota), 0) Kwota from ("
                    " select D.Kwota Kwota from FPL D JOIN FormPlat F ON F.ID = D.FormaPLID"
                    " where F.Typ = :tfpGotowka and NVL(D.TerminPL, 0) = 0 and" +
                        kFplConditions +
                        " union all"
                        " select case when N.TypDok = :tdKP then P.Kwota else -P.Kwota end / 100 Kwota"
                        " from NaglDokKasa N JOIN PozDokKasa P ON P.NaglDokID = N.ID"
                        " where N.KasaID = :KasaID and N.Data between :DataOd and :DataDo and KELT_BIT_AND(N.StanDok, 1) = 0"
                        " union all"
                        " select MK.Kwota Kwota from PrzesMK MK"
                        " where MK.KasaIDDO = :KasaID and MK.Data between :DataOd and :DataDo"
                        " union all"
                        " select -MK.Kwota Kwota from PrzesMK MK"
                        " where MK.KasaIDOD = :KasaID and MK.Data between :DataOd and :DataDo"
                        ") X");
  // No dates are taken: the sum shows what remains of each currency and rate when the query runs,
  // not at the end of a report period.
  oqStanWaluty = query(new TOraQuery(this), "oqStanWaluty",
                       "select W.WalutaID, WA.Skrot, W.Kurs, SUM(W.Zostalo) Ilosc"
                       " from WalutaPrzych W LEFT JOIN Waluta WA ON WA.WalutaID = W.WalutaID where W.KasaID = :KasaID"
                       " group by W.WalutaID, WA.Skrot, W.Kurs order by W.WalutaID, W.Kurs");
  // KasaZ selects transfers out of the till and KasaDo those into it. With neither active the
  // transfers of all tills are listed; with both, just those from a till to itself. KasaID appears
  // in the SQL only through these macros.
  oqMK = query(new TSmartQuery(this), "oqMK",
               "select MK.Data, MK.NrDok, MK.Kwota, NVL(KZ.Nazwa, '') KasaZNazwa,"
               " NVL(KD.Nazwa, '') KasaDoNazwa from PrzesMK MK LEFT JOIN Kasa KZ ON KZ.ID = MK.KasaIDOD"
               " LEFT JOIN Kasa KD ON KD.ID = MK.KasaIDDO"
               " where MK.Data between :DataOd and :DataDo &KasaZ &KasaDo order by MK.Data");
  Macro(oqMK, "KasaZ", " AND MK.KasaIDOD = :KasaID");
  Macro(oqMK, "KasaDo", " AND MK.KasaIDDO = :KasaID");
  // Holds the same date condition and filters as oqMK. Change them together, and activate the same
  // macros in both, or the total will not match the list.
  oqMKZb = query(new TSmartQuery(this), "oqMKZb",
                 "select NVL(SUM(MK.Kwota), 0) Kwota from PrzesMK MK"
                 " where MK.Data between :DataOd and :DataDo &KasaZ &KasaDo");
  Macro(oqMKZb, "KasaZ", " AND MK.KasaIDOD = :KasaID");
  Macro(oqMKZb, "KasaDo", " AND MK.KasaIDDO = :KasaID");
}
