#pragma once
// The cash report of a till (printouts 129, 197 and 198): cash-in and
// cash-out lists and sums, payment forms per form or per document, receipts
// summed per day, transfers between tills, currencies bought and sold and
// the currency balances. 129 prints a stored cash report; 197 and 198 the
// till's state since its last report.
//
// Sum fields book their amount into the totals when they are evaluated, so
// a template evaluates each of them once.
//
// Thread use: one rendering at a time.
#include <cstdint>
#include <string>

#include "platform/ora/OraQuery.h"
#include "platform/vcl/SysUtils.h"
#include "station/print/ReportObject.h"

class TdmRapKas;

inline constexpr uint16_t kPrintRapKas = 129;
inline constexpr uint16_t kPrintRapKasTmp = 197;
inline constexpr uint16_t kPrintRapKasStan = 198;

struct TRapKasParams {
  int32_t NaglRapKasID = 0;
  bool ListKP = false;
  bool ListKW = false;
  bool PaymentFormsPerDocument = false;
  bool ReceiptsPerDocument = false;
  bool ListTransfersOut = false;
  bool ListTransfersIn = false;
  bool CashOnly = false;
};

struct TRapKasStanParams {
  int32_t KasaID = 0;
  std::string KasaNazwa;
  int32_t UzytkownikID = 0;
  bool ListKP = false;
  bool ListKW = false;
  bool PaymentFormsPerDocument = false;
  bool ReceiptsPerDocument = false;
  bool ListTransfersOut = false;
  bool ListTransfersIn = false;
  bool CashOnly = false;
};

// The suffix of a cash form paid later; translatable.
extern std::string TxtOpozniona;

class TRapKasTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;

  void Done() override;
  void OpenData() override;
  void CloseData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken* Token) override;
  bool NextRecord(TBlockToken* Token) override;
  bool SetParams(void* Data) override;
  virtual void FillCurrencyBalances();

  // The name printed for a payment form: a cash form paid later gets " " +
  // TxtOpozniona.
  static std::string FormName(const std::string& Nazwa, int32_t Typ, int32_t TermPl);

  int32_t NaglRapKasID = 0;
  TDateTime DataOd = 0;
  TDateTime DataDo = 0;
  bool ListKP = false;
  bool ListKW = false;
  bool PaymentFormsPerDocument = false;
  bool ReceiptsPerDocument = false;
  bool ListTransfersOut = false;
  bool ListTransfersIn = false;
  bool CashOnly = false;
  int32_t KasaID = 0;
  std::string KasaNazwa;
  int32_t UzytkownikID = 0;
  TOraQuery* PaymentQuery = nullptr;
  TdmRapKas* Module = nullptr;
  Currency LoopSum, Total, CashTotal, NonCashTotal, WalIlosc, WalWartosc, WalSuma;
  std::string FormNazwa;
  int32_t FormTermPl = 0;
  int32_t FormTyp = 0;
  std::string WalSkrot;
  int32_t WalutaID = 0;
  int32_t Lp = 0;

 private:
  bool StanVariant() const { return PrintTemplateID != kPrintRapKas; }
  void OpenPeriodQuery(TOraQuery* q);
  bool OpenKPKW(int32_t typDok, const char* macro);
  Currency KPKWSum(int32_t typDok, const char* macro);
  bool OpenMK(bool out);
  Currency MKSum(bool out);
  void LoadCurrencyGroup(TOraQuery* q);
  // Adds to the quantities of a currency's balance row, appending it first.
  void AddBalance(int32_t walutaID, const std::string& nazwa, Currency ilosc, Currency pocz, Currency konc);
  bool SeekBalance(bool next);
  void FreeModule();
};

// Registers the three builders (load); frees the translatable text (unload).
void PTRapKasInitialization();
void PTRapKasFinalization();
