#pragma once
// Fleet refuelling statements: printout 67 ("BORozch") and 201
// ("BORozch_zlecenie", the same statement with the fleet order number). The
// issue documents of a period are grouped by counterparty, department,
// vehicle or driver, optionally sub-grouped by driver or vehicle, with
// per-product totals for every sub-group, group and the whole statement.
//
// Template loops the report object serves: 1 groups > 2 sub-groups >
// 3 refuellings; after loop 3 the sub-group summary (loop 4), after loop 2
// the group summary (loop 5), after loop 1 the statement summary (loop 6).
// Blocks 104 and 204 hold the sub-group texts and are skipped when rows are
// only ordered by date.
//
// The queries run on the host main module's station session; without that
// module OpenData raises. Every value of the caller's record reaches the
// statement as a bound parameter.
//
// Thread use: one rendering at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/RecTypes.h"
#include "platform/ora/OraQuery.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "station/print/ReportObject.h"

struct TBORozchParams {
  TDateTime DataOd = 0;
  TDateTime DataDo = 0;
  uint16_t Rodzaj = 0;
  int32_t KrytID = 0;
  // Counterparty identifiers separated by commas (kind 5 only); empty: unused.
  std::string KontrahIDs;
  uint16_t Sort1 = 0;
  uint16_t Grupa2 = 0;
  uint16_t Sort2 = 0;
  bool WszystkieDok = false;
  bool Rezerwa = false;
  int32_t PaliwoID = 0;
};

// One product's totals in a summary list.
struct TBORozchSuma {
  TShortString<255> Nazwa;
  Currency Ilosc;
  Currency WartBrutto;
};

// The identifiers of a comma-separated list; blanks around an item and empty
// items are ignored. Raises EConvertError on an item that is not a 32-bit
// integer, so nothing but numbers can reach the statement.
std::vector<int32_t> ParseKontrahIDs(const std::string& List);

class TBORozchTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;
  ~TBORozchTemplate() override;

  void OpenData() override;
  void CloseData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken* Token) override;
  bool NextRecord(TBlockToken* Token) override;
  bool SetParams(void* Data) override;

  // The statement OpenData built, for the log of a failing run.
  const std::string& MainSQL() const { return mainSQL_; }

  TDateTime DataOd = 0;
  TDateTime DataDo = 0;
  uint16_t Rodzaj = 0;
  int32_t KrytID = 0;
  std::string KontrahIDs;
  uint16_t Sort1 = 0;
  uint16_t Grupa2 = 0;
  uint16_t Sort2 = 0;
  bool WszystkieDok = false;
  int32_t PaliwoID = 0;
  bool LitryNazwaSkr = false;

  using TSumy = std::vector<std::unique_ptr<TBORozchSuma>>;
  TBORozchSuma* Biezaca = nullptr;
  int32_t Indeks = 0;
  bool PierwszaPozycja = false;
  std::unique_ptr<TSumy> SumyGrupa2;
  std::unique_ptr<TSumy> SumyGrupa1;
  std::unique_ptr<TSumy> SumyRazem;
  std::string Naglowek1, Naglowek2, Naglowek1Poprz, Naglowek2Poprz;
  ComponentPtr<TSmartQuery> ZapytanieLicznik;
  ComponentPtr<TSmartQuery> Zapytanie;

 private:
  std::string BuildSQL(bool vipHidden, const std::vector<int32_t>& kontrahIDs) const;
  std::string GroupText() const;
  std::string SubGroupText() const;
  void AddCurrentRow();
  TSumy* SummaryList(int32_t code) const;
  std::string Zuzycie();
  std::string Text(const char* field) const;

  std::string mainSQL_;
};

// Unit load: registers printouts 67 and 201. Unload does nothing.
void PTBORozchInitialization();
void PTBORozchFinalization();
