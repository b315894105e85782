#pragma once
// A cash transfer between two tills of the station (document type 60 for
// numbering, 109 for its currency rows): the amount, the till it leaves
// (KasaIDOd) and the till it enters (KasaIDDo), and the foreign currency
// that moves with it (Waluta: it leaves the source till first in, first
// out and enters the target till at the rates it left with). Printed as
// printout 200 (PTPrzesMK.h).
//
// Insert numbers and writes the transfer, its number and its currency as
// one unit of work: in the caller's transaction when one is open (then
// committing or rolling back is the caller's), otherwise in its own.
//
// Thread use: the module belongs to the thread that uses its session.
#include <cstdint>
#include <string>

#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSQL.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "station/business/Waluta.h"

// The numbering type of a cash transfer.
inline constexpr int32_t kDokTypPrzesMK = 60;
// Its printout.
inline constexpr uint16_t kPrintPrzesMK = 200;

class TePrzesMK : public TDataModule {
 public:
  // Bound to the host's main session (none inside the plug-ins); rebind
  // with SetSession.
  explicit TePrzesMK(TComponent* AOwner);
  ~TePrzesMK() override;

  TOraQuery* oqPrzesMK;
  TOraSQL* osInsert;
  TOraSQL* osUpdate;

  // Loads the transfer; false (the properties kept) when there is none.
  bool GetByID(int32_t aID);
  // Numbers and writes the transfer and moves its currency; the new ID.
  // NrDok and ID change only when it succeeds. Errors reach the caller.
  int32_t Insert();
  // Writes every column of the row ID.
  void Update();
  // Printout 200 of this transfer on aDrukarka (empty: the default printer
  // entry), one copy; false when it was not rendered or no print job took
  // it.
  bool Drukuj(const std::string& aDrukarka);

  TOraSession* GetSession() const;
  // Rebinds every query and statement, the currency module's too.
  void SetSession(TOraSession* aSession);

  Currency Kwota() const { return FKwota; }
  void SetKwota(Currency v) { FKwota = v; }
  const std::string& NrDok() const { return FNrDok; }
  void SetNrDok(const std::string& v) { FNrDok = v; }
  int32_t KasaIDDo() const { return FKasaIDDo; }
  void SetKasaIDDo(int32_t v) { FKasaIDDo = v; }
  int32_t KasaIDOd() const { return FKasaIDOd; }
  void SetKasaIDOd(int32_t v) { FKasaIDOd = v; }
  int32_t ID() const { return FID; }
  void SetID(int32_t v) { FID = v; }
  int32_t UzytkownikID() const { return FUzytkownikID; }
  void SetUzytkownikID(int32_t v) { FUzytkownikID = v; }
  TDateTime Data() const { return FData; }
  void SetData(TDateTime v) { FData = v; }
  TdmWalutaObca* Waluta() const { return FWaluta; }

 protected:
  void DataModuleCreate() override;

 private:
  void BindRow(TOraSQL* s);

  Currency FKwota;
  std::string FNrDok;
  int32_t FKasaIDDo = 0;
  int32_t FKasaIDOd = 0;
  int32_t FID = 0;
  int32_t FUzytkownikID = 0;
  TDateTime FData = 0;
  TdmWalutaObca* FWaluta = nullptr;
};
