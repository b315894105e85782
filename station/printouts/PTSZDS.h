#pragma once
// Statements of the sales documents of a period (printouts 51 "SZDS" and
// 144 "SZDSFPL"): invoices, delivery notes, internal issues and debit notes
// with their corrections, grouped by counterparty and, on request, by
// vehicle registration number, with sums per group, per counterparty and
// overall, optionally the lines of every document, and a fuel summary.
//
// The statement's SQL is assembled here from fixed fragments only; every
// value the caller chooses (period, counterparty, payment form) is bound.
// The queries run on the session of the host's main module (dmMainODAC);
// without it OpenData raises.
//
// Template loops: 3 counterparties > 2 registration groups > 1 documents >
// 4 lines of a document; then 5 the fuel summary.
//
// Thread use: one rendering at a time (ReportObject.h).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "station/print/ReportObject.h"

class TSmartQuery;
class TfProgress;

#pragma pack(push, 1)
struct TSZDSParams {
  TDateTime DataOd = 0;
  TDateTime DataDo = 0;
  // 0: every counterparty.
  int32_t KontrahID = 0;
  // A set of 256 elements: bit n of byte n / 8 is element n.
  std::array<uint8_t, 32> TypyDok{};
  // 0: no payment-form filter.
  int32_t FormaPlID = 0;
  bool WgNrRej = false;
  bool ZPozycjami = false;
  bool DlaAjenta = false;

  void Include(uint8_t Element) { TypyDok[Element / 8] |= static_cast<uint8_t>(1u << (Element % 8)); }
  bool Contains(uint8_t Element) const { return (TypyDok[Element / 8] >> (Element % 8)) & 1u; }
};
#pragma pack(pop)

// The statement's SQL texts for a parameter record; exposed so that a test
// can check what the database is given.
namespace tarv::szds {
// "1, 10, 65,3, 29..." for the chosen kinds; empty when none is chosen.
std::string KindList(const TSZDSParams& p);
std::string DokumentySQL(const TSZDSParams& p);
std::string PozycjeSQL();
std::string PaliwaSQL(const TSZDSParams& p);
}  // namespace tarv::szds

class TSZDSTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;
  ~TSZDSTemplate() override;

  bool SetParams(void* Data) override;
  void OpenData() override;
  void CloseData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken* Token) override;
  bool NextRecord(TBlockToken* Token) override;

  TSZDSParams Params;
  uint16_t LpRej = 0, LpOgolem = 0, LpKontrah = 0, LpPozycji = 0;
  // The current groups' keys, as cut to the width the statement keeps.
  std::string NrRejGrupy;
  std::string KontrahGrupy;
  Currency RazemRejIlosc, RazemRejWartosc, RazemRejVAT;
  Currency RazemKontrIlosc, RazemKontrWartosc, RazemKontrVAT;
  Currency OgolemIlosc, OgolemWartosc, OgolemVAT;
  Currency PaliwaIlosc, PaliwaVAT, PaliwaBrutto, PaliwaRabat;
  int32_t LiczbaDok = 0;
  int32_t Przetworzone = 0;
  // Shown only while the station program has a progress service.
  TfProgress* Postep = nullptr;
  std::unique_ptr<TSmartQuery> Dokumenty;
  std::unique_ptr<TSmartQuery> Pozycje;
  std::unique_ptr<TSmartQuery> Paliwa;

 private:
  bool DokumentyAtEnd() const;
  void AddToRegSums();
  void OpenPozycje();
  void StepProgress();
  void ShowProgress();
  void ReportStatus(uint16_t Status);
  std::string DokumentSymbol(int32_t TypDok) const;
};

// Group keys as the statement keeps them (first 18 / 120 characters).
std::string SZDSNrRejKey(const std::string& NumerRej);
std::string SZDSKontrahKey(const std::string& Nazwa);

void LoadSZDSTexts();

// Unit load: registers printouts 51 and 144. Unload clears the texts.
void PTSZDSInitialization();
void PTSZDSFinalization();
