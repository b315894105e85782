#pragma once
// Small look-ups of payment forms, goods and sales documents, shared by the
// database tools through one process-wide instance made on first use.
//
// The queries run on the host main module's session when there is one;
// inside the plug-ins that module is never assigned, so they run on the
// session the first caller hands to Init (the station session).
//
// Thread use: the host's thread only; the instance is not locked.
#include <cstdint>
#include <string>

#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

class TdmObliczenia : public TDataModule {
 public:
  explicit TdmObliczenia(TComponent* AOwner);
  ~TdmObliczenia() override;

  TOraQuery* quFormPlat;  // one payment form by ID
  TOraQuery* quPozTow;    // one item by ID
  TOraQuery* quDokRozch;  // a receipt or sales document by identifier and type

  // Typ without the 0x80 bit, Nazwa and IndPlat of a payment form; Typ 0 and
  // Nazwa empty (IndPlat untouched) when there is none.
  void GetFormPlatTypNazwa(int32_t aFormPlatID, int32_t& Typ, std::string& Nazwa, int32_t& IndPlat);
  uint16_t GetTypFormPlat(int32_t aFormPlatID);
  // True for an existing item whose TypPozTow is 1 (fuel).
  bool TestPaliwo(int32_t aPozTowID);
  // Document number ("Niezafiskalowany" for an unfiscalised receipt), empty when none.
  std::string GetNrDok(int32_t aDokID, int32_t aTypDok);
  // Document date, 0 when none.
  TDateTime GetDataDokumentu(int32_t aDokID, int32_t aTypDok);

  // Creates the process-wide instance when there is none. Its queries are
  // bound to the host main module's session, else to session when they have
  // none yet.
  static void Init(TOraSession* session = nullptr);
  // Frees the instance (the application object's end).
  static void Release();
};

// The process-wide instance; nullptr until Init.
extern TdmObliczenia* dmObliczenia;

// Init, then the method of the same purpose on the instance.
void ObliczGetFormPlatTypNazwa(int32_t aFormPlatID, int32_t& Typ, std::string& Nazwa, int32_t& IndPlat,
                               TOraSession* session = nullptr);
std::string ObliczGetNrDok(int32_t aDokID, int32_t aTypDok, TOraSession* session = nullptr);
TDateTime ObliczGetDataDokumentu(int32_t aDokID, int32_t aTypDok, TOraSession* session = nullptr);
