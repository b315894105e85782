#pragma once
// Payment forms of a sales document: the forms stored for a document
// (FPLDok), an editable in-memory list of forms with amounts (adding a
// document's or a receipt's forms, taking them away, merging), the split
// of the document's VAT over the forms, and saving the list back.
//
// The module binds to the host's main station session when there is one;
// SetSession rebinds every statement.
//
// Thread use: one thread at a time.
#include <cstdint>

#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSQL.h"
#include "platform/ora/VirtualTable.h"
#include "platform/vcl/Classes.h"

inline constexpr int32_t kTableDokRozch = 18;
inline constexpr int32_t kTableDokParagon = 104;

// The station code's rounding to two decimals: halves away from zero, and
// positive values already up from .4999.
double round2(double x);
// round2(Vat * Part / Total) on exact amounts; zero when Total is zero.
Currency Round2Share(Currency Vat, Currency Part, Currency Total);

class TdmeFakSprz : public TDataModule {
 public:
  explicit TdmeFakSprz(TComponent* AOwner);

  TOraQuery* quPozDokRozch;
  TSmartQuery* sqFormPL;
  TVirtualTable* vtFPl;
  TField* vtFPlTyp;
  TField* vtFPlNazwa;
  TField* vtFPlTerminPl;
  TField* vtFPlID;
  TField* vtFPlKwota;
  TField* vtFPlKwotaVAT;
  TOraQuery* oqFormaPl;
  TOraQuery* oqFPL;
  TOraSQL* osFPLDok;
  TOraQuery* oqKorekty;
  TOraSQL* osFPLDokDel;

  void OpenformPlat_dokRozch(int32_t dokID);
  void OpenformPlat_Paragon(int32_t dokID);
  // TypformPlat when the open forms hold one of that type, else 0.
  int32_t FindTypFP(int32_t TypformPlat);
  // The largest term of the open forms; 0 when none.
  int32_t GetTerminPl();

  // Adds aKwota of form aFPlID; a row whose amount falls to 0 or below goes.
  void AddFormPlat(int32_t aFPlID, Currency aKwota, int32_t aTerminPl);
  void AddFormPlDok(int32_t aDokID);
  void UsunFormPlDok(int32_t aDokID);
  void AddFormPlParagon(int32_t aNumer);
  void UsunFormPlParagon(int32_t aNumer);
  void AddFormPlDokWithKor(int32_t aDokID, int32_t aTypDokKor);
  void UsunFormPlDokWithKor(int32_t aDokID, int32_t aTypDokKor);
  void ClearFormPlat();
  // Splits RazemVAT over the list and replaces the stored forms of the
  // document in table aTableID by the list, in one transaction.
  void ZapiszFormPl(int32_t aDokID, int32_t aTableID, Currency RazemWart, Currency RazemVAT);

  void SetQuery(int32_t aID);
  void SetQueryQMV(int32_t aID);
  // nullptr changes nothing.
  void SetSession(TOraSession* aOraSession);
  TOraSession* GetSession();

 protected:
  void DataModuleCreate() override;

 private:
  void OpenForms(int32_t dokID, int32_t tableDok);
  void AddStored(int32_t dokID, int sign);
  void AddReceipt(int32_t numer, int sign);
  void AddWithCorrections(int32_t dokID, int32_t typDokKor, int sign);
  void SelectLines(const char* table, int32_t id);
};

// The buffered log "Zap_tank.log" of the unit (61 files), made at load.
void eFakSprzDMInitialization();
void eFakSprzDMFinalization();
