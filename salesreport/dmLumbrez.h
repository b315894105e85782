#pragma once
// The sales-report worker: connects the station and the head office, runs
// its one-off repairs when it is created, and sends every finished, unsent
// D5 report of the station to the head office with the documents it covers
// (ExpRap).
//
// One run is one transaction on each database: the report headers and lines,
// the documents with their lines and payment forms, the cancellation marks,
// the repairs of documents without counterparty or references, and the
// station's sent marks with the watermark (DoCentrali\ExpD5DataOd). Any
// error rolls both back, so a report is never half exported. The head office
// commits first: a failure between the two commits can only make the next
// run send the reports again, never lose them; the next run then replaces the
// head office's copy of each such report (same station, number and period)
// and skips the documents it already holds.
//
// Settings live in the station's database registry ("\GLOBAL", key
// DoCentrali and a few others). The outcome shows in the head-office Synch
// row of the station for plug-in 10 and in the log "Lumbrez.log".
//
// Thread use: the host's thread; no lock of its own.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/dmMultiSession.h"
#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSQL.h"
#include "platform/vcl/SysUtils.h"
#include "salesreport/VatReconciliation.h"

// The plug-in identifier of this export in the head-office Synch table.
inline constexpr int32_t kLumbrezDllId = 10;
// The export's log.
inline constexpr const char* kLumbrezLog = "Lumbrez.log";

class TdmRapSprz : public TDBMultiSession {
 public:
  explicit TdmRapSprz(TComponent* AOwner);
  ~TdmRapSprz() override;

  // ---- station
  TOraQuery* oqD5Exp;                  // unsent D5 reports of the run
  TOraQuery* oqRapSprzNFisk;           // non-fiscal report lines of a period
  TOraQuery* oqRapSprzFisk;            // fiscal report lines of a period
  TOraSQL* oqUpdateD5Stan;             // marks a report sent
  TOraQuery* oqFVNaglKredyt;           // documents of a period
  TOraQuery* oqFVPozKredyt;            // document lines, minus those of the corrected document
  TOraQuery* oqFVVAT;                  // VAT totals, minus those of the corrected document
  TOraQuery* oqFVFormaPlKredyt;        // payment forms of a document
  TOraQuery* oqGTU;                    // GTU flags of a document's goods
  TOraQuery* oqAnulowane;              // cancellations of a period
  TOraQuery* oqNDR;                    // one document by ID
  TOraQuery* oqNDRModified;            // documents changed since a date
  TOraQuery* oqNDROneKontrah;          // a document's counterparty by number, type and date
  TOraQuery* oqNDRByDataNrDokTypDok;   // a document by number, type and date
  TOraQuery* oqGrupyPozTowL;           // goods groups
  TOraQuery* oqD5ExpFakZParNaprawa;    // end of the invoice-to-receipt window
  TOraQuery* oqFVNaglZParNaprawa;      // invoices issued to receipts in the window
  TOraSQL* osSendStacjaRapDeleteStan;  // clears the marks of reports in the re-send window

  // ---- head office
  TOraSQL* oqInsNagl;                  // report header; the id comes back
  // A copy of the report sent by a run whose station commit was lost: its
  // lines and header, replaced inside the run's transaction.
  TOraSQL* osRapSprzPozDuplikatDelete;
  TOraSQL* osRapSprzNaglDuplikatDelete;
  TOraSQL* oqInsPoz;                   // report line
  TOraSQL* osNaglDokStacjaInsert;      // document header; the id comes back
  TOraSQL* osPozDokStacjaInsert;       // document line; the id comes back
  TOraSQL* osFormaPlStacjaInsert;      // document payment form
  TOraSQL* osKorekta;                  // adds a reconciliation difference to a line
  TOraSQL* osModKorKontr;              // marks earlier corrections of a chain
  TOraQuery* oqNaglDokStacja;          // existence match; updatable
  TOraQuery* oqNaglDokStacjaByID;      // one document by id; updatable
  TOraQuery* oqGetKontrahCHID;         // history id of a counterparty
  TOraQuery* oqNDSByDataNrDokTypDokStacjaID;  // match without the amount
  TOraQuery* oqNDRKontrahZero;         // documents without counterparty
  TOraQuery* oqBezReferencji;          // corrections whose references are recomputed
  TOraSQL* osNDRKontrahUpdate;         // sets a document's counterparty
  TOraQuery* oqRapSprzPoz;             // the station's report lines; updatable
  TOraSQL* osNaprawaBruttoNetto;       // grosze to złoty of the station's documents
  TOraSQL* osSendCentralaFaktDelete;   // documents of the re-send window
  TOraSQL* osSendCentralaRapDelete;    // reports of the re-send window

  // Reports that ended at or after it are candidates (setting ExpD5DataOd,
  // or the re-send window's start).
  TDateTime ExportOd = 0;
  // End of the re-send window; 0 otherwise. The export does not read it.
  TDateTime ExportDo = 0;
  // The station's id at the head office (DoCentrali\StacjaID).
  int32_t StacjaID = 0;
  // A report is exported once it ended at least this many days ago.
  int32_t IloscDniEdycjiFaktury = 0;
  // The current run has not failed.
  bool IsOK = false;
  // KSEF\ExportStartDate; read, used by no step.
  TDateTime KSEFDataOd = 0;
  // The error text of the current run.
  std::string ErrorMsg;

  // The export run. Never raises: a failure rolls both databases back and
  // shows in the Synch row and the log.
  void ExpRap();

 protected:
  // Connects; when connected, reads the settings, runs the pending one-off
  // repairs and opens a requested re-send window.
  void DataModuleCreate() override;

 private:
  // Values of one document header at the head office.
  struct NaglDok;

  void AddSyncState(const std::string& Info, int32_t Status);
  void LogError(const std::string& message);
  // From a catch block: the exception in flight fails the run; it is logged
  // and ErrorMsg becomes step followed by its message.
  void FailStep(const std::string& step);
  // The header fields every document query shares; amounts net of VAT.
  static NaglDok ReadNaglDok(TOraQuery* q);
  // Station first, then head office; a failing rollback is dropped.
  void RollbackBoth();

  // ---- per report (inside the run's transactions; raise on failure)
  void ExOneRap(int32_t ID, const std::string& NrRap, TDateTime DataOd, TDateTime DataDo);
  void ExpFakturyKredytowe(TDateTime DataOd, TDateTime DataDo);
  void ExpAnulowane(TDateTime DataOd, TDateTime DataDo);
  void NaprawaKontrahentZero();
  void NaprawaBezReferencji();
  // After the run's commit or rollback; a row that cannot be changed is
  // logged and skipped.
  void AktualizujKontrahentow(TDateTime Data);

  // ---- shared steps of a document
  int32_t InsertNaglDok(const NaglDok& dok);
  // Lines of station document IDK minus those of IDP (-100: none), reconciled
  // per VAT symbol; then the payment forms of IDK.
  void ExportDokPozycje(int32_t IDK, int32_t IDP, int32_t NaglDokStacjaID);
  void ExportDokFormyPl(int32_t IDK, int32_t NaglDokStacjaID);
  // A correction that changes the counterparty: its chain's earlier
  // documents at the head office get the new counterparty and payer.
  void MarkKorektaKontrahenta(const NaglDok& dok);

  // ---- lookups (0 when nothing is found)
  int32_t GetKontrahentHID(int32_t KontrahentID);
  int32_t GetNaglDokStacjaID(int32_t ID);
  int32_t GetNaglDokStacjaIDByNr(const std::string& NrDok, int32_t TypDok, TDateTime DataWyst);
  // Opens oqNaglDokStacja on the existence match; true when a row was found.
  bool OpenExistenceMatch(const std::string& NrDok, int32_t TypDok, TDateTime DataWyst, Currency Brutto);

  // ---- one-off repairs and the re-send window
  void NaprawaGrup();
  void NaprawaBruttoNetto();
  // A one-off repair of the head-office rows: skipped when the head office
  // records it done for this station, else run and recorded in one
  // transaction of the head office. Raises what work raised, rolled back.
  void NaprawaWJednejTransakcji(const std::string& naprawa, const std::function<void()>& work);
  bool NaprawaWCentrali(const std::string& naprawa);
  void NaprawaGrupWiersze();
  void NaprawaFakZPar();
  // True when the window was opened or rejected; false when it failed (the
  // failure is logged and the request stays set for the next run).
  bool PonownePrzeslanie();
};
