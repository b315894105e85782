#pragma once
// Printouts of sales documents: printout 90 prints a sale transaction (a
// receipt) on the invoice layout ("PARAG.IMA" with "FAKTURA.TOK"), printout
// 204 the header page of an invoice correction ("FVKORNAGL"): seller,
// buyers and payers of the correction and of the corrected document,
// dates, titles, terms, remarks and notices.
//
// Printout 90: block 1 is the line loop, block 2 the VAT-rate summary,
// block 666 the duplicate mark; the totals are complete once block 1 has
// ended. Printout 204: blocks 101/102 hold the payers, 200-230 the remarks
// and vignettes (each printed once), 710 the personal-data notice.
//
// Queries run on the host main module's station session; without that
// module the printouts raise. Document headers of printout 204 come from the
// table-access pool.
//
// Thread use: one rendering at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/DBAccessPool.h"
#include "common/RecTypes.h"
#include "platform/ora/OraQuery.h"
#include "platform/vcl/Classes.h"
#include "station/print/ReportObject.h"

// Which document to print: its identifier (for a receipt the sale
// transaction number), whether it belongs to the QMV register, and whether
// a duplicate is printed.
struct TDrukDokParams {
  int32_t ID = 0;
  uint16_t DokQMV = 0;
  bool Duplikat = false;
};

// The module of invoice delivery notes, as far as the printouts use it: the
// additional data of a document. Its delivery-note queries have no use here
// and are not carried.
class TdmWZFak : public TDataModule {
 public:
  TdmWZFak(TComponent* AOwner, TOraSession* Session);

  TOraQuery* quGetDodInfo;
};

class TParagTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;

  void OpenData() override {}
  void CloseData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken* Token) override;
  bool NextRecord(TBlockToken* Token) override;
  // Opens the header; true when the transaction has one.
  bool SetParams(void* Data) override;

  uint16_t DokQMV = 0;
  int32_t NrTransakcji = 0;
  bool Duplikat = false;
  Currency SumaKwota;
  Currency SumaVAT;
  ComponentPtr<TSmartQuery> Pozycje;
  ComponentPtr<TSmartQuery> StawkiVAT;
  ComponentPtr<TSmartQuery> Naglowek;
  std::string FormyPlNazwy;
  std::string FormyPlKwoty;

 private:
  std::string Buyer() const;
  std::string Head(const char* field) const;
  // A row field of q; raises when q is gone or empty.
  static TField* Row(const ComponentPtr<TSmartQuery>& q, const char* field);
  void ReadFormyPl();
};

// What printout 204 reads from a document's additional-data row, and
// whether its remarks and vignette are still to be printed.
struct TDodInfo {
  std::string Uwagi1, Uwagi2, NrWiniety, NrDowoduTozsamosci, Uwagi;
  bool DrukujUwagi = false;
  bool DrukujWiniete = false;
};

class TFVKorNaglTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;
  ~TFVKorNaglTemplate() override;

  void OpenData() override;
  void CloseData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken* Token) override;
  bool NextRecord(TBlockToken* Token) override;
  // Reads the correction and the document it corrects; false (and nothing
  // kept from the pool) when either cannot be read.
  bool SetParams(void* Data) override;

  uint16_t DokQMV = 0;
  TKeltDBAccess* Dostep = nullptr;
  std::unique_ptr<TRecNaglDokRozch> DokKorekta;
  std::unique_ptr<TRecNaglDokRozch> DokFaktura;
  TDodInfo Korekta;
  TDodInfo Faktura;
  std::unique_ptr<std::vector<std::string>> LinieRODO;
  int32_t IndeksRODO = 0;

 private:
  void Release();
  void ReadDodInfo(TdmWZFak& module, int32_t id, TDodInfo& info);
  std::string SaleDate(TData data, TCzas czas) const;
  std::string Payer(int32_t id, bool oneString) const;
};

// Buyer lines of a document: name, address and tax numbers, lines joined by
// "@". The parts not on both printouts are left to the caller.
std::string AddressLines(const std::string& UlicaNumer, const std::string& Poczta, const std::string& Miejscowosc,
                         const std::string& KodPoczt);
// The first n characters of a text as the code page counts them.
std::string CutChars(const std::string& Text, size_t n);

// Unit load: registers printouts 90 and 204. Unload does nothing.
void dmWZFVInitialization();
void dmWZFVFinalization();
