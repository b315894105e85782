#pragma once
// Foreign cash of one cash document. A till keeps foreign currency in
// batches (WalutaPrzych): a receipt adds a batch with its rate, an issue
// takes from the till's batches of that currency oldest first (by batch
// date), lowers their Zostalo and records an issue row (WalutaRozch) per
// currency, line and rate plus one link (WalutaPrzychRozch) per batch used,
// so a batch's Zostalo plus its links always equals its Ilosc.
//
// The document's positions live in memory (vtPozWaluty) until written. A
// position is (WalutaID, Kurs, PozDokID); Kurs 0 means "at the rates of the
// batches used": after an issue such a position is replaced by one position
// per rate actually taken.
//
// Transactions: ZapiszRozchod expects the caller's StartTransaction; it
// marks a savepoint, retries from it while a batch is held by another
// session (Oracle error 54, every 250 ms, 40 times at most) and, when it
// fails, rolls back to it so nothing of the issue stays. The receipt inserts
// commit on their own outside a transaction.
//
// Thread use: the module belongs to the thread that uses its session.
#include <cstdint>
#include <string>

#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSQL.h"
#include "platform/ora/OraSession.h"
#include "platform/ora/VirtualTable.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

class EWaluta : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EWaluta"; }
};

// The document type of a cash transfer's currency rows.
inline constexpr int32_t kTypDokPrzesMK = 109;

class TdmWalutaObca : public TDataModule {
 public:
  explicit TdmWalutaObca(TComponent* AOwner);
  ~TdmWalutaObca() override;

  TVirtualTable* vtPozWaluty;
  TOraQuery* squWalutaRozch;
  TOraQuery* squWalutaPrzychRozch;  // the links of the document's batches
  TOraQuery* squWalutaPrzych;
  TVirtualTable* vtPozWalutyTmp;
  TOraQuery* squFindPozWalutaRozch;
  TOraSQL* osInsWalutaPrzych;
  TOraSQL* osInsWalutaPrzychRozch;
  TOraSQL* osDelWalutaPrzych;
  TOraQuery* squWaluty;

  // Document id, type and till 0; the positions open and empty.
  void Nowy();
  // Adds aIlosc to the position, or appends it (with the currency's Skrot
  // as Nazwa when aGetNazwa). A failing post is cancelled silently.
  void DodajPozycje(int32_t aWalutaID, Currency aIlosc, double aKurs, int32_t aPozDokID, bool aGetNazwa);
  // The same, but the quantity becomes aIlosc.
  void EdytujPozycje(int32_t aWalutaID, Currency aIlosc, double aKurs, int32_t aPozDokID, bool aGetNazwa);
  void UsunPozycje(int32_t aWalutaID, double aKurs, int32_t aPozDokID);

  // One batch per position in the document's till. EWaluta
  // "WalutaObca.ZapiszPrzychód <message>" on a database error.
  void ZapiszPrzychod();
  // Replaces the document's batches. Refused (EWaluta, nothing changed)
  // once an issue has drawn on any of them: deleting them would leave that
  // issue's links pointing nowhere.
  void UsunZapiszPrzychod();
  // The positions leave the document's till first in, first out. EWaluta
  // "WalutaObca.ZapiszRozchód <message>" on a shortage ("Brak Waluty do
  // rozchodowania"), on the 41st busy batch and on any other error.
  void ZapiszRozchod();
  // The positions of the document's batches (issues); the first row's till
  // becomes the document's.
  void WczytajWalutePrzych(bool aGetNazwa);
  void WczytajWaluteRozch(bool aGetNazwa);
  // The value in the local currency: the sum of Ilosc x Kurs, the rate taken
  // to four decimals and the sum rounded to four decimals after each
  // position (halves to even); 0 while the positions are closed.
  Currency GetWartoscWaluty();

  int32_t DokID() const { return FDokID; }
  void SetDokID(int32_t v) { FDokID = v; }
  int32_t TypDokID() const { return FTypDokID; }
  void SetTypDokID(int32_t v) { FTypDokID = v; }
  int32_t KasaID() const { return FKasaID; }
  void SetKasaID(int32_t v) { FKasaID = v; }
  TDateTime Data() const { return FData; }
  void SetData(TDateTime v) { FData = v; }
  TVirtualTable* PozWaluty() const { return vtPozWaluty; }
  // Read: the session of the first data-access component; write: rebinds
  // every query and statement of the module.
  TOraSession* OraSession() const;
  void SetOraSession(TOraSession* value);

 private:
  void SetPozycja(int32_t aWalutaID, Currency aIlosc, double aKurs, int32_t aPozDokID, bool aGetNazwa, bool add);
  std::string NazwaWaluty(int32_t aWalutaID);
  void RozchodAttempt();
  // The issue row of the document for currency, line and rate, grown by
  // taken or appended; its id.
  int32_t IssueRow(int32_t walutaID, double kurs, int32_t pozDokID, Currency taken);
  void AddSplit(int32_t walutaID, double kurs, int32_t pozDokID, Currency taken);
  void Wczytaj(TOraQuery* q, bool aGetNazwa);

  int32_t FTypDokID = 0;
  int32_t FKasaID = 0;
  int32_t FDokID = 0;
  TDateTime FData = 0;
};
