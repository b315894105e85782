#pragma once
// Internal issue documents (RW): printout 6 ("RW") prints the issue with its
// lines, sale and purchase quantities, prices and values and their totals;
// printout 130 ("RWKor") prints the correction that reverses an issue in
// full, every line before, the change and after.
//
// The line loop is block 1, entered with the line OpenData made current;
// block 11 holds the continuation of a product name too long for its field
// (fields 90 and 91). Totals are complete once the line loop has ended.
//
// Every query runs on the host main module's station session; without that
// module OpenData raises.
//
// Thread use: one rendering at a time.
#include <cstdint>
#include <string>

#include "platform/ora/OraQuery.h"
#include "platform/vcl/Classes.h"
#include "station/print/ReportObject.h"

class TdmRW : public TDataModule {
 public:
  // Binds every component to Session.
  TdmRW(TComponent* AOwner, TOraSession* Session);

  TSmartQuery* squNaglRW;
  TSmartQuery* squPozRW;
  TOraQuery* oqNaglRWK;
  TOraQuery* oraGetNaglTR;
  TOraQuery* oqPozDokKor;
};

// What both issue printouts share: the parameters, the module, the sums and
// the long-name continuation.
class TRWTemplateBase : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;

  void CloseData() override;
  bool SetParams(void* Data) override;
  bool NextRecord(TBlockToken* Token) override;

  ComponentPtr<TdmRW> Module;
  int32_t ID = 0;
  bool Duplikat = false;
  // The rest of a long name (8-bit) and the width of the field that cut it.
  std::string ResztaNazwy;
  uint16_t SzerokoscNazwy = 0;
  Currency SumaIlosc;
  Currency SumaWartSprz;
  Currency SumaWartZak;

 protected:
  // The header row of the printout.
  virtual TOraDataSet* Header() const = 0;
  virtual bool CountsQuantity() const = 0;
  void CreateModule();
  void AddLine();
  std::string Head(const char* field) const;
  std::string Line(const char* field) const;
  Currency LineCurr(const char* field) const;
  // Fields 90 and 91; true when the code was one of them.
  bool NameField(int32_t code, TFieldToken* Token);
  std::string RecipientBlock(bool nipAlways) const;
  // Fields both printouts print alike; true when the code was one of them.
  bool CommonField(int32_t code, std::string& s) const;
  bool CommonBlockSkip(int32_t code, bool& skip) const;
};

class TRWTemplate : public TRWTemplateBase {
 public:
  using TRWTemplateBase::TRWTemplateBase;

  void OpenData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken* Token) override;

  std::string NrKarty;
  int32_t Punkty = 0;

 protected:
  TOraDataSet* Header() const override { return Module ? Module->squNaglRW : nullptr; }
  bool CountsQuantity() const override { return true; }
};

class TRWKorTemplate : public TRWTemplateBase {
 public:
  using TRWTemplateBase::TRWTemplateBase;

  void OpenData() override;
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken* Token) override;

 protected:
  TOraDataSet* Header() const override { return Module ? Module->oqNaglRWK : nullptr; }
  bool CountsQuantity() const override { return false; }
};

// Unit load: registers printouts 6 and 130. Unload does nothing.
void PTWRWInitialization();
void PTWRWFinalization();
