/*
 * Prints a till's cash report, either a stored one or, in the "Stan" variant, the state from the
 * last stored report up to now. OpenData fixes the period and the till, after which the print
 * engine drives everything through BeginBlock, NextRecord and GetStringForToken. These share open
 * queries, group values and running totals, and several fields add to the totals as they are
 * printed, so the order of blocks and fields in the template is part of the calculation. Currency
 * movements gather in the in-memory table vtRoznicaWalut, which block 700 completes with opening
 * and closing balances and then lists.
 */
#include "station/printouts/PTRapKas.h"

#include "common/AppGlobals.h"
#include "common/LangManager.h"
#include "platform/win/Clock.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/printouts/dmRapKas.h"

// FormName appends this text; OpenData lets the language manager replace it before any field is
// printed.
std::string TxtOpozniona = "OPÓŹNIONA";

namespace {

constexpr int32_t tdParagon = 12;
constexpr int32_t tdParagonAnul = 31;
constexpr int32_t tfpGotowka = 1;
constexpr int32_t sdWZGotowka = 16777216;
constexpr int32_t tdKP = 9;
constexpr int32_t tdKW = 8;
// The currency ID under which złoty are booked in the balance table; foreign currencies use their
// own WalutaID.
constexpr int32_t kPln = 0;

// Does nothing when the query lacks the parameter, which lets OpenPeriodQuery offer one full set
// to every query.
void SetParam(TOraQuery* q, const char* name, int64_t value) {
  if (TParam* p = q->FindParam(name)) p->SetAsInteger(value);
}
void SetDateParam(TOraQuery* q, const char* name, TDateTime value) {
  if (TParam* p = q->FindParam(name)) p->SetAsDateTime(value);
}

// True only when a field can be read from a current row: it also fails for a null or closed query
// and for a cursor past the last row.
bool HasRow(const TOraQuery* q) { return q != nullptr && q->Active() && !q->IsEmpty() && !q->Eof(); }

Currency Amount(const TOraQuery* q, const char* field) { return q->FieldByName(field)->AsCurrency(); }

// Ilosc x Kurs to four decimals, halves away from zero.
Currency Value(Currency ilosc, Currency kurs) {
  // Both raw values carry four decimals, so the product carries eight and is divided by 10000. For
  // 0.33 at 4.2512, 3300 times 42512 is 140289600; adding 5000 and dividing gives 14029, or
  // 1.4029, where plain division would cut it to 14028. The half takes the product's sign so that
  // negative amounts round the same way.
  const __int128 product = static_cast<__int128>(ilosc.Raw()) * kurs.Raw();
  const __int128 half = product < 0 ? -5000 : 5000;
  return Currency::FromRaw(static_cast<int64_t>((product + half) / 10000));
}

// Closes the query when the scope ends, also on an error.
class Closing {
 public:
  explicit Closing(TOraQuery* q) : q_(q) {}
  // Errors from Close are swallowed, because an exception leaving a destructor would end the
  // process, most of all while another one is already on its way.
  ~Closing() {
    try {
      q_->Close();
    } catch (...) {
    }
  }
  Closing(const Closing&) = delete;
  Closing& operator=(const Closing&) = delete;

 private:
  TOraQuery* q_;
};

uint16_t Build(uint16_t id, const char* base, ObjectPtr<TPrintTemplate>& report, ObjectPtr<TTemplateImage>& image,
               ObjectPtr<TTokensFactory>& tokens) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new TRapKasTemplate(id, PrintEngine)),
                            std::string(base) + ".IMA", std::string(base) + ".TOK", report, image, tokens);
}

uint16_t BuildRapKasowy(uint16_t id, ObjectPtr<TPrintTemplate>& r, ObjectPtr<TTemplateImage>& i,
                        ObjectPtr<TTokensFactory>& t) {
  return Build(id, "RapKasowy", r, i, t);
}
uint16_t BuildRapKasowyTmp(uint16_t id, ObjectPtr<TPrintTemplate>& r, ObjectPtr<TTemplateImage>& i,
                           ObjectPtr<TTokensFactory>& t) {
  return Build(id, "RapKasowyTmp", r, i, t);
}
uint16_t BuildRapKasowyStan(uint16_t id, ObjectPtr<TPrintTemplate>& r, ObjectPtr<TTemplateImage>& i,
                            ObjectPtr<TTokensFactory>& t) {
  return Build(id, "RapKasowyStan", r, i, t);
}

}  // namespace

// Cash with a payment term above 0 is marked as deferred: type 1 with a term of 7 gets the suffix,
// with a term of 0 it doesn't. Field 310 uses the same split to count deferred cash as non-cash,
// so the two conditions must agree.
std::string TRapKasTemplate::FormName(const std::string& Nazwa, int32_t Typ, int32_t TermPl) {
  if (Typ == tfpGotowka && TermPl > 0) return Nazwa + " " + TxtOpozniona;
  return Nazwa;
}

void TRapKasTemplate::Done() { FreeModule(); }

// PaymentQuery points into the module and has to be cleared with it. A second call finds Module
// null and returns, so both Done and CloseData may call this.
void TRapKasTemplate::FreeModule() {
  if (Module == nullptr) return;
  FreeComponent(Module);
  Module = nullptr;
  PaymentQuery = nullptr;
}

bool TRapKasTemplate::SetParams(void* Data) {
  if (Data == nullptr) return false;
  // The variant decides which record type Data must point to. The "Stan" record brings the till
  // and the user itself, while the other brings a report ID from which OpenData reads them.
  if (StanVariant()) {
    const auto& p = *static_cast<const TRapKasStanParams*>(Data);
    KasaID = p.KasaID;
    KasaNazwa = p.KasaNazwa;
    UzytkownikID = p.UzytkownikID;
    ListKP = p.ListKP;
    ListKW = p.ListKW;
    PaymentFormsPerDocument = p.PaymentFormsPerDocument;
    ReceiptsPerDocument = p.ReceiptsPerDocument;
    ListTransfersOut = p.ListTransfersOut;
    ListTransfersIn = p.ListTransfersIn;
    CashOnly = p.CashOnly;
  } else {
    const auto& p = *static_cast<const TRapKasParams*>(Data);
    NaglRapKasID = p.NaglRapKasID;
    ListKP = p.ListKP;
    ListKW = p.ListKW;
    PaymentFormsPerDocument = p.PaymentFormsPerDocument;
    ReceiptsPerDocument = p.ReceiptsPerDocument;
    ListTransfersOut = p.ListTransfersOut;
    ListTransfersIn = p.ListTransfersIn;
    CashOnly = p.CashOnly;
  }
  return true;
}

void TRapKasTemplate::OpenData() {
  SetLangSection(LangManager.get(), "PTRapKas");
  GetLangText(LangManager.get(), "sPTRapKasTxtOpozniona", TxtOpozniona);
  Module = Create<TdmRapKas>(nullptr);
  Lp = 1;
  // Block 1 uses this query only when payment forms are listed per document; the summarised one is
  // chosen when receipts are not to be listed singly. Otherwise block 1 reads squFormPlatZb.
  PaymentQuery = (!PaymentFormsPerDocument || ReceiptsPerDocument) ? static_cast<TOraQuery*>(Module->squFormPlatParDet)
                                                                    : Module->squFormPlatParZb;
  // Both possible sources get the cash-only filter, and before either is opened, as the macro is
  // part of the SQL text.
  PaymentQuery->MacroByName("tylkoGotowka")->Active = CashOnly;
  Module->squFormPlatZb->MacroByName("tylkoGotowka")->Active = CashOnly;
  if (!StanVariant()) {
    // Stays open for the whole printout: field 15 reads the document number from it and the
    // closing balance reads its cash amount.
    TOraQuery* q = Module->oqNaglRapKas;
    q->ParamByName("ID")->SetAsInteger(NaglRapKasID);
    q->Open();
    DataOd = q->FieldByName("DataOd")->AsDateTime();
    DataDo = q->FieldByName("DataDo")->AsDateTime();
    KasaID = q->FieldByName("KasaID")->AsInteger();
    UzytkownikID = q->FieldByName("UzytkownikID")->AsInteger();
    KasaNazwa = q->FieldByName("KasaNazwa")->AsString();
    return;
  }
  TOraQuery* last = Module->oqLastNaglRapKasByKasa;
  last->ParamByName("KasaID")->SetAsInteger(KasaID);
  last->Open();
  // The new period begins where the last stored report ended. A till without one starts at date 0,
  // so its whole past is included.
  DataOd = HasRow(last) ? last->FieldByName("DataDo")->AsDateTime() : 0;
  // Closed here because FillCurrencyBalances opens the same query again for the opening balance.
  last->Close();
  DataDo = Now();
}

void TRapKasTemplate::CloseData() {
  if (Module != nullptr && !StanVariant() && Module->oqNaglRapKas->Active()) Module->oqNaglRapKas->Close();
  FreeModule();
}

// Relies on the period and till set by OpenData. Closing first lets the same query serve several
// blocks, each time with a fresh run.
void TRapKasTemplate::OpenPeriodQuery(TOraQuery* q) {
  q->Close();
  SetParam(q, "tdParagon", tdParagon);
  SetParam(q, "tdParagonAnul", tdParagonAnul);
  SetParam(q, "tfpGotowka", tfpGotowka);
  SetParam(q, "sdWZGotowka", sdWZGotowka);
  SetParam(q, "tdKP", tdKP);
  SetDateParam(q, "DataOd", DataOd);
  SetDateParam(q, "DataDo", DataDo);
  SetParam(q, "KasaID", KasaID);
  q->Open();
}

// Opens the document list for one of four filters and returns true when it is empty, which is what
// BeginBlock needs to leave the block out. All four lists share squKPKW and LoopSum, so a list and
// its sum field must be finished before the next one is opened.
bool TRapKasTemplate::OpenKPKW(int32_t typDok, const char* macro) {
  TOraQuery* q = Module->squKPKW;
  q->Close();
  // Switches on the named condition and switches off the other three, which may still be set from
  // the previous list.
  for (const char* m : {"CASHBACK", "NOCASHBACK", "CREDITCARD", "NOCREDITCARD"})
    q->MacroByName(m)->Active = std::string(m) == macro;
  SetParam(q, "TypDok", typDok);
  OpenPeriodQuery(q);
  if (!HasRow(q)) {
    q->Close();
    // An empty list sums to nothing, not to the list printed before it.
    LoopSum = Currency();
    return true;
  }
  // The sum starts with the first row because NextRecord adds only the rows it moves to. Rows of
  // 100, 50 and 25 give 100, 150 and 175.
  LoopSum = Amount(q, "Kwota");
  return false;
}

// Gives the sum when the list itself is not printed, from a separate totalling query. No row
// counts as zero, and the query is closed again on every path.
Currency TRapKasTemplate::KPKWSum(int32_t typDok, const char* macro) {
  TOraQuery* q = Module->squKPKWZb;
  Closing closing(q);
  q->Close();
  for (const char* m : {"CASHBACK", "NOCASHBACK", "CREDITCARD", "NOCREDITCARD"})
    q->MacroByName(m)->Active = std::string(m) == macro;
  SetParam(q, "TypDok", typDok);
  OpenPeriodQuery(q);
  return HasRow(q) ? Amount(q, "Kwota") : Currency();
}

// With out set, the till is matched as the source of the transfer, otherwise as its target. The
// result and LoopSum behave as in OpenKPKW.
bool TRapKasTemplate::OpenMK(bool out) {
  TOraQuery* q = Module->oqMK;
  q->Close();
  q->MacroByName("KasaZ")->Active = out;
  q->MacroByName("KasaDo")->Active = !out;
  OpenPeriodQuery(q);
  if (!HasRow(q)) {
    q->Close();
    LoopSum = Currency();
    return true;
  }
  LoopSum = Amount(q, "Kwota");
  return false;
}

Currency TRapKasTemplate::MKSum(bool out) {
  TOraQuery* q = Module->oqMKZb;
  Closing closing(q);
  q->Close();
  q->MacroByName("KasaZ")->Active = out;
  q->MacroByName("KasaDo")->Active = !out;
  OpenPeriodQuery(q);
  return HasRow(q) ? Amount(q, "Kwota") : Currency();
}

// Starts a currency group with the amounts of its first row; NextRecord adds the following rows of
// the same currency.
void TRapKasTemplate::LoadCurrencyGroup(TOraQuery* q) {
  WalSkrot = q->FieldByName("Skrot")->AsString();
  WalutaID = q->FieldByName("WalutaID")->AsInteger();
  WalWartosc = Amount(q, "Wartosc");
  WalIlosc = Amount(q, "Ilosc");
}

// Keeps one row per currency with three separate figures: movement, opening and closing quantity.
// An existing row is added to and a missing one is appended, so callers pass zero for the figures
// they don't mean. The name is stored only when the row is created.
void TRapKasTemplate::AddBalance(int32_t walutaID, const std::string& nazwa, Currency ilosc, Currency pocz,
                                 Currency konc) {
  TVirtualTable* vt = Module->vtRoznicaWalut;
  // Emptied only on the first booking of a printout; later calls must find the earlier rows.
  if (!vt->Active()) {
    vt->Open();
    vt->Clear();
  }
  try {
    if (vt->Locate("WalutaID", OraArg(static_cast<int64_t>(walutaID)))) {
      vt->Edit();
      Module->vtRoznicaWalutIlosc->SetAsCurrency(Module->vtRoznicaWalutIlosc->AsCurrency() + ilosc);
      Module->vtRoznicaWalutIloscPocz->SetAsCurrency(Module->vtRoznicaWalutIloscPocz->AsCurrency() + pocz);
      Module->vtRoznicaWalutIloscKonc->SetAsCurrency(Module->vtRoznicaWalutIloscKonc->AsCurrency() + konc);
    } else {
      vt->Append();
      Module->vtRoznicaWalutWalutaID->SetAsInteger(walutaID);
      Module->vtRoznicaWalutWalutaNazwa->SetAsString(nazwa);
      Module->vtRoznicaWalutIlosc->SetAsCurrency(ilosc);
      Module->vtRoznicaWalutIloscPocz->SetAsCurrency(pocz);
      Module->vtRoznicaWalutIloscKonc->SetAsCurrency(konc);
    }
    vt->Post();
  } catch (...) {
    // Takes the row out of its edit state before the error is passed on, so that no half-written
    // row is posted later.
    vt->Cancel();
    throw;
  }
}

// Stored cash is one złoty figure that includes the value of foreign money, so that value is taken
// off the PLN row and each currency gets its own. With cash of 1000 and 50 EUR at 4.30, v is 215,
// the PLN row shows 785 and the EUR row 50. The same is done for the opening and the closing side.
void TRapKasTemplate::FillCurrencyBalances() {
  Currency v;
  // Books the currency lines of one stored report to the opening or the closing figure and adds
  // their złoty value to v, which the enclosing code subtracts afterwards.
  auto rows = [&](int32_t reportID, bool opening) {
    TOraQuery* q = Module->oqPozRapKas;
    Closing closing(q);
    q->Close();
    q->ParamByName("ID")->SetAsInteger(reportID);
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
      const Currency ilosc = Amount(q, "Ilosc");
      AddBalance(q->FieldByName("WalutaID")->AsInteger(), q->FieldByName("Skrot")->AsString(), Currency(),
                 opening ? ilosc : Currency(), opening ? Currency() : ilosc);
      v += Value(ilosc, Amount(q, "Kurs"));
    }
  };
  // Opening balance.
  TOraQuery* prev = StanVariant() ? Module->oqLastNaglRapKasByKasa : Module->oqPrevNaglRapKas;
  // Stays zero when there is no earlier report, and is needed again below for the closing cash of
  // the "Stan" variant.
  Currency lastCash;
  {
    Closing closing(prev);
    prev->Close();
    if (StanVariant()) {
      prev->ParamByName("KasaID")->SetAsInteger(KasaID);
    } else {
      prev->ParamByName("ID")->SetAsInteger(NaglRapKasID);
    }
    prev->Open();
    if (HasRow(prev)) {
      lastCash = Amount(prev, "Gotowka");
      AddBalance(kPln, "PLN", Currency(), lastCash, Currency());
      rows(prev->FieldByName("NaglRapKasID")->AsInteger(), true);
    }
  }
  AddBalance(kPln, "PLN", Currency(), -v, Currency());

  // Closing balance.
  v = Currency();
  // By now v has been reset; otherwise the opening currencies would be subtracted from the closing
  // cash as well.
  if (!StanVariant()) {
    AddBalance(kPln, "PLN", Currency(), Currency(), Amount(Module->oqNaglRapKas, "Gotowka"));
    rows(NaglRapKasID, false);
  } else {
    TOraQuery* cash = Module->oqGotowka;
    Currency moved;
    {
      Closing closing(cash);
      OpenPeriodQuery(cash);
      if (HasRow(cash)) moved = Amount(cash, "Kwota");
    }
    // No stored closing figure exists yet, so it is worked out from the last report's cash plus
    // the period's movement: 1000 and 250 give 1250, before the currencies on hand are taken off.
    AddBalance(kPln, "PLN", Currency(), Currency(), lastCash + moved);
    TOraQuery* left = Module->oqStanWaluty;
    Closing closing(left);
    left->Close();
    left->ParamByName("KasaID")->SetAsInteger(KasaID);
    left->Open();
    for (left->First(); !left->Eof(); left->Next()) {
      const Currency ilosc = Amount(left, "Ilosc");
      AddBalance(left->FieldByName("WalutaID")->AsInteger(), left->FieldByName("Skrot")->AsString(), Currency(),
                 Currency(), ilosc);
      v += Value(ilosc, Amount(left, "Kurs"));
    }
  }
  AddBalance(kPln, "PLN", Currency(), Currency(), -v);
}

// Moves to the next row worth printing, passing over currencies whose three figures are all zero,
// and returns true when none is left. Without next it starts again from the first row.
bool TRapKasTemplate::SeekBalance(bool next) {
  TVirtualTable* vt = Module->vtRoznicaWalut;
  if (!vt->Active()) return true;
  if (next) {
    vt->Next();
  } else {
    vt->First();
  }
  for (; !vt->Eof(); vt->Next()) {
    if (Module->vtRoznicaWalutIlosc->AsCurrency() != Currency() ||
        Module->vtRoznicaWalutIloscPocz->AsCurrency() != Currency() ||
        Module->vtRoznicaWalutIloscKonc->AsCurrency() != Currency())
      return false;
  }
  return true;
}

// True leaves the block out. The outer blocks open the queries and the inner ones, such as 10
// under 100, step through them in NextRecord, so an inner block depends on its outer block having
// been entered.
bool TRapKasTemplate::BeginBlock(TBlockToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  switch (code) {
    case 1: {
      TOraQuery* q = PaymentFormsPerDocument ? PaymentQuery : Module->squFormPlatZb;
      OpenPeriodQuery(q);
      if (!HasRow(q)) return true;
      // Per document, only the first group is loaded here and NextRecord adds it to Total once it
      // is complete. In the summary each row is already a whole payment form and is added at once.
      if (PaymentFormsPerDocument) {
        FormNazwa = q->FieldByName("Nazwa")->AsString();
        FormTermPl = q->FieldByName("TermPl")->AsInteger();
        FormTyp = q->FieldByName("Typ")->AsInteger();
        LoopSum = Amount(q, "Kwota");
      } else {
        Total += Amount(q, "Kwota");
      }
      return q->FieldByName("ID")->AsInteger() == 0;
    }
    case 10:
    case 11: return !ListKP;
    case 20:
    case 21: return !ListKW;
    case 80: return !ListTransfersOut;
    case 90: return !ListTransfersIn;
    case 300: return !PaymentFormsPerDocument;
    case 100: return !ListKP || OpenKPKW(tdKP, "NOCREDITCARD");
    case 101: return !ListKP || OpenKPKW(tdKP, "CREDITCARD");
    case 200: return !ListKW || OpenKPKW(tdKW, "NOCASHBACK");
    case 201: return !ListKW || OpenKPKW(tdKW, "CASHBACK");
    case 500:
    case 600: {
      // Books the net cash so far as the złoty movement, even if no currency came in. Every field
      // that changes CashTotal must therefore be printed before this block. Block 600 leaves it
      // out so that the cash isn't counted twice.
      if (code == 500) AddBalance(kPln, "PLN", CashTotal, Currency(), Currency());
      TOraQuery* q = code == 500 ? Module->oqWalPrzych : Module->oqWalRozch;
      OpenPeriodQuery(q);
      if (!HasRow(q)) {
        q->Close();
        return true;
      }
      LoadCurrencyGroup(q);
      // Starts the złoty value afresh for each direction, since the total is booked against PLN
      // when the last group ends.
      WalSuma = Currency();
      Lp = 1;
      return false;
    }
    case 700:
      // Must come after blocks 500 and 600, whose movements share the rows completed here, and
      // must run only once, because every call adds to the balances again.
      FillCurrencyBalances();
      Lp = 1;
      SeekBalance(false);
      return false;
    case 800: return !ListTransfersOut || OpenMK(true);
    case 900: return !ListTransfersIn || OpenMK(false);
    default: return TPrintTemplate::BeginBlock(Token);
  }
}

bool TRapKasTemplate::NextRecord(TBlockToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  switch (code) {
    // Ends one payment form. Block 30 has already moved the cursor to the first row of the next
    // form, so nothing is skipped here: for cash rows of 100 and 50 followed by a card row of 80,
    // Total gets 150 and LoopSum restarts at 80.
    case 1: {
      if (PaymentFormsPerDocument) {
        Total += LoopSum;
        if (PaymentQuery->Eof()) {
          PaymentQuery->Close();
          return true;
        }
        FormNazwa = PaymentQuery->FieldByName("Nazwa")->AsString();
        FormTermPl = PaymentQuery->FieldByName("TermPl")->AsInteger();
        FormTyp = PaymentQuery->FieldByName("Typ")->AsInteger();
        LoopSum = Amount(PaymentQuery, "Kwota");
        return false;
      }
      TOraQuery* q = Module->squFormPlatZb;
      q->Next();
      if (q->Eof()) {
        q->Close();
        return true;
      }
      Total += Amount(q, "Kwota");
      return false;
    }
    case 5:
    case 6: {
      TOraQuery* q = code == 5 ? Module->oqWalPrzych : Module->oqWalRozch;
      WalSuma += WalWartosc;
      // Currency coming in is booked as a plus and currency going out as a minus; złoty move the
      // other way once all groups are done. Buying 100 EUR for 430 gives EUR +100 and PLN -430.
      AddBalance(WalutaID, WalSkrot, code == 5 ? WalIlosc : -WalIlosc, Currency(), Currency());
      if (q->Eof()) {
        AddBalance(kPln, "PLN", code == 5 ? -WalSuma : WalSuma, Currency(), Currency());
        return true;
      }
      LoadCurrencyGroup(q);
      return false;
    }
    case 7: return SeekBalance(true);
    case 10:
    case 11:
    case 20:
    case 21: {
      TOraQuery* q = Module->squKPKW;
      q->Next();
      if (q->Eof()) {
        q->Close();
        return true;
      }
      LoopSum += Amount(q, "Kwota");
      return false;
    }
    case 30: {
      PaymentQuery->Next();
      // A change of name or of payment term ends the group and leaves the cursor on the first row
      // of the next. This only works while the query delivers the rows of a group one after
      // another.
      if (PaymentQuery->Eof() || PaymentQuery->FieldByName("Nazwa")->AsString() != FormNazwa ||
          PaymentQuery->FieldByName("TermPl")->AsInteger() != FormTermPl)
        return true;
      LoopSum += Amount(PaymentQuery, "Kwota");
      return false;
    }
    case 51:
    case 61: {
      TOraQuery* q = code == 51 ? Module->oqWalPrzych : Module->oqWalRozch;
      q->Next();
      // The same kind of group break, by currency; the row that caused it is picked up by block 5
      // or 6.
      if (q->Eof() || q->FieldByName("WalutaID")->AsInteger() != WalutaID) return true;
      WalWartosc += Amount(q, "Wartosc");
      WalIlosc += Amount(q, "Ilosc");
      return false;
    }
    case 80:
    case 90: {
      TOraQuery* q = Module->oqMK;
      q->Next();
      if (q->Eof()) {
        q->Close();
        return true;
      }
      LoopSum += Amount(q, "Kwota");
      return false;
    }
    default: return true;
  }
}

// Reading a field is not free of effects here: code 1 advances the row number, and codes 110, 111,
// 210, 211, 310, 810 and 910 change the totals. Each of these may stand only once per pass in a
// template, and the totals 400, 410 and 420 belong after them.
void TRapKasTemplate::GetStringForToken(TFieldToken* Token) {
  const int32_t code = TokenCode(Token->Name);
  TOraQuery* kpkw = Module->squKPKW;
  TOraQuery* mk = Module->oqMK;
  // Formats the sum and books it in one step. Receipts and transfers in are added, payments and
  // transfers out are subtracted, and the printed amount keeps its own sign either way.
  auto book = [&](Currency v, int sign) {
    if (sign > 0) {
      Total += v;
      CashTotal += v;
    } else {
      Total -= v;
      CashTotal -= v;
    }
    return FmtKwota(v);
  };
  std::string text;
  switch (code) {
    case 1: text = std::to_string(Lp++); break;
    case 11: text = GetAjentDane(0); break;
    case 13: text = GetDokumentyMiasto() + ": " + FmtData(Now()); break;
    case 15: text = Module->oqNaglRapKas->FieldByName("NrDok")->AsString(); break;
    case 16: text = KasaNazwa; break;
    case 20: text = FmtDataCzas(DataOd); break;
    case 30: text = FmtDataCzas(DataDo); break;
    case 40: text = GetUzytkownikNazwa(UzytkownikID); break;
    case 99: text = CurrentUserDesc.Imie + " " + CurrentUserDesc.Nazwisko; break;
    // With the list printed, the sum has been gathered row by row; without it, the totalling query
    // supplies it. The totals are thus booked in both cases.
    case 110: text = book(ListKP ? LoopSum : KPKWSum(tdKP, "NOCREDITCARD"), 1); break;
    case 111: text = book(ListKP ? LoopSum : KPKWSum(tdKP, "CREDITCARD"), 1); break;
    case 210: text = book(ListKW ? LoopSum : KPKWSum(tdKW, "NOCASHBACK"), -1); break;
    case 211: text = book(ListKW ? LoopSum : KPKWSum(tdKW, "CASHBACK"), -1); break;
    case 810: text = book(ListTransfersOut ? LoopSum : MKSum(true), -1); break;
    case 910: text = book(ListTransfersIn ? LoopSum : MKSum(false), 1); break;
    case 120:
    case 121:
    case 220:
    case 221: text = FmtKwota(Amount(kpkw, "Kwota")); break;
    case 130:
    case 131:
    case 230:
    // The blank stands in when the cursor has passed the last row or the query is closed, where
    // there is no row to read.
    case 231: text = HasRow(kpkw) ? FmtData(kpkw->FieldByName("Data")->AsDateTime()) : " "; break;
    case 140:
    case 141: text = HasRow(kpkw) ? "KP " + kpkw->FieldByName("NrDok")->AsString() : " "; break;
    case 240:
    case 241: text = HasRow(kpkw) ? "KW " + kpkw->FieldByName("NrDok")->AsString() : " "; break;
    case 150:
    case 151:
    case 250:
    case 251: text = kpkw->FieldByName("Nazwa")->AsString(); break;
    case 160:
    case 161:
    case 260:
    case 261:
      text = kpkw->FieldByName("KontrahNazwa")->AsString() + " " + kpkw->FieldByName("NIP")->AsString();
      break;
    case 310: {
      TOraQuery* zb = Module->squFormPlatZb;
      const Currency amount = PaymentFormsPerDocument ? LoopSum : Amount(zb, "Kwota");
      const int32_t typ = PaymentFormsPerDocument ? FormTyp : zb->FieldByName("Typ")->AsInteger();
      const int32_t term = PaymentFormsPerDocument ? FormTermPl : zb->FieldByName("TermPl")->AsInteger();
      // Only cash without a payment term counts as cash in the till. Total is left alone, because
      // block 1 has its own bookkeeping for it.
      if (typ == tfpGotowka && term <= 0) {
        CashTotal += amount;
      } else {
        NonCashTotal += amount;
      }
      text = FmtKwota(amount);
      break;
    }
    case 320: {
      if (PaymentFormsPerDocument) {
        text = FormName(FormNazwa, FormTyp, FormTermPl);
      } else {
        TOraQuery* zb = Module->squFormPlatZb;
        text = FormName(zb->FieldByName("Nazwa")->AsString(), zb->FieldByName("Typ")->AsInteger(),
                        zb->FieldByName("TermPl")->AsInteger());
      }
      break;
    }
    case 330: text = HasRow(PaymentQuery) ? FmtKwota(Amount(PaymentQuery, "Kwota")) : " "; break;
    case 340: text = FmtData(PaymentQuery->FieldByName("Data")->AsDateTime()); break;
    case 350:
      text = HasRow(PaymentQuery)
                 ? GetDokTypSymbol(static_cast<uint16_t>(PaymentQuery->FieldByName("TypDok")->AsInteger())) + " " +
                       PaymentQuery->FieldByName("NrDok")->AsString()
                 : " ";
      break;
    case 360:
      text = PaymentQuery->FieldByName("KontrahNazwa")->AsString() + " " +
             PaymentQuery->FieldByName("NIP")->AsString();
      break;
    case 400: text = FmtKwota(Total); break;
    case 410: text = FmtKwota(CashTotal); break;
    case 420: text = FmtKwota(NonCashTotal); break;
    case 510: text = Module->oqWalPrzych->FieldByName("Skrot")->AsString(); break;
    case 610: text = Module->oqWalRozch->FieldByName("Skrot")->AsString(); break;
    case 511:
    case 611: text = WalSkrot; break;
    case 520: text = FmtKwota(Amount(Module->oqWalPrzych, "Ilosc")); break;
    case 620: text = FmtKwota(Amount(Module->oqWalRozch, "Ilosc")); break;
    case 521:
    case 621: text = FmtKwota(WalIlosc); break;
    case 530: text = FmtKurs(Amount(Module->oqWalPrzych, "Kurs")); break;
    case 630: text = FmtKurs(Amount(Module->oqWalRozch, "Kurs")); break;
    case 540: text = FmtKurs(Amount(Module->oqWalPrzych, "Wartosc")); break;
    case 640: text = FmtKurs(Amount(Module->oqWalRozch, "Wartosc")); break;
    case 541:
    case 641: text = FmtKurs(WalWartosc); break;
    case 542:
    case 642: text = FmtKurs(WalSuma); break;
    // These four fields read the row on which SeekBalance last stopped.
    case 710: text = Module->vtRoznicaWalutWalutaNazwa->AsString(); break;
    case 715: text = FmtKwota(Module->vtRoznicaWalutIloscPocz->AsCurrency()); break;
    case 720: text = FmtKwota(Module->vtRoznicaWalutIlosc->AsCurrency()); break;
    case 725: text = FmtKwota(Module->vtRoznicaWalutIloscKonc->AsCurrency()); break;
    // Runs its query only when the field is printed; the guard closes it after the text has been
    // built, and a period without rows prints zero.
    case 800: {
      TOraQuery* q = Module->oqFiscSum;
      Closing closing(q);
      OpenPeriodQuery(q);
      text = FmtKwota(HasRow(q) ? Amount(q, "Brutto") : Currency());
      break;
    }
    case 820:
    case 920: text = FmtKwotaBezSep(Amount(mk, "Kwota")); break;
    case 830:
    case 930: text = HasRow(mk) ? FmtData(mk->FieldByName("Data")->AsDateTime()) : " "; break;
    case 840:
    case 940: text = mk->FieldByName("NrDok")->AsString(); break;
    case 850: text = mk->FieldByName("KasaDoNazwa")->AsString(); break;
    case 950: text = mk->FieldByName("KasaZNazwa")->AsString(); break;
    default: break;
  }
  Token->SetString(text);
}

// All three IDs lead to the same report class and differ in their template pair; the ID passed to
// the object also settles which kind of record SetParams expects.
void PTRapKasInitialization() {
  RegisterPrintTemp(kPrintRapKas, BuildRapKasowy);
  RegisterPrintTemp(kPrintRapKasTmp, BuildRapKasowyTmp);
  RegisterPrintTemp(kPrintRapKasStan, BuildRapKasowyStan);
}

void PTRapKasFinalization() { TxtOpozniona.clear(); }
