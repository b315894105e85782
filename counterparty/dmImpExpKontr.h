#pragma once
// The counterparty worker: connects the station and the head office, brings
// the station schema up to date, downloads every head-office change since
// the last successful download (PobierzWszystko): payment forms, groups,
// counterparties, brands, departments, drivers and vehicles with their codes,
// card holders and their messages, links, limits, discounts, tags, payment
// terms and the suppliers' products; then uploads what the station changed
// since its last successful upload (WyslijWszystko): groups, counterparties,
// vehicles, counterparty codes and card holders.
//
// An upload step holds a transaction on each database and commits the head
// office first: a process that dies between the two commits leaves records
// at the head office that the station does not know it sent.
//
// Each table step is one station transaction: a failing step rolls back its
// own rows, keeps the steps before it and stops the pass, which then raises.
// The download watermark (DoCentrali\ImpOstatniKontrah) is the head office's
// clock at the start of the pass and is stored only when every step ran, so a
// row changed while a pass ran, or a step that failed or was skipped, is
// downloaded again by the next pass.
//
// A station row copied from the head office holds the head-office key in
// CentralaID and the head-office change time in Data; a station row of its
// own (CentralaID null or 0) is adopted by a head-office row with the same
// normalised name, NIP, postcode, plate or code.
//
// The outcome shows in the head-office Synch row of the station for plug-in
// 1, in IsOK and the error text, and in the log "ImpExpKontrah.log".
//
// Thread use: the host's thread; no lock of its own.
#include <cstdint>
#include <string>

#include "common/dmMultiSession.h"
#include "platform/ora/OraQuery.h"
#include "platform/vcl/SysUtils.h"

// The plug-in identifier of the counterparty exchange in the Synch table.
inline constexpr int32_t kImpExpKontrDllId = 1;
// The worker's log.
inline constexpr const char* kImpExpKontrahLog = "ImpExpKontrah.log";

class TdmImpExpKontr : public TDBMultiSession {
 public:
  explicit TdmImpExpKontr(TComponent* AOwner);
  ~TdmImpExpKontr() override;

  // ---- station: identifier by head-office identifier
  TOraQuery* oqKontrahLCID;
  TOraQuery* oqAutoLCID;
  TOraQuery* oqKierowcaLCID;
  TOraQuery* oqPozTowLCID;
  TOraQuery* oqGrupaPozTowLCID;
  TOraQuery* oqBODzialLCID;
  TOraQuery* oqGrupaKontrahLCID;
  TOraQuery* oqMarkaLCID;
  TOraQuery* oqFormaPlLCID;
  TOraQuery* oqKodKreskLCID;

  // ---- head office
  TOraQuery* oq_GetTimeCentrala;

  // ---- counterparties
  TOraQuery* oqKontrahC;                 // head office, changed rows
  TOraQuery* oqKontrahL;                 // station, one row by ID; updatable
  TOraQuery* oqKtCentralaIDL;            // match cascade: by head-office key
  TOraQuery* oqKtNIPKodPocztCentL;       //   NIP and postcode
  TOraQuery* oqKtNIPCentL;               //   NIP
  TOraQuery* oqKtNIPNazwaCentL;          //   NIP and name
  TOraQuery* oqKtNIPKodPocztNazwaCentL;  //   NIP, postcode and name
  TOraQuery* oqKtNazwaCentL;             //   name
  TOraQuery* oqFlotaKeltoC;              // head office: fleet account of a counterparty
  TOraQuery* oqImportC;                  // head office: foreign identifiers of a record
  TOraQuery* oqImportL;                  // station: all foreign identifiers; updatable
  TOraQuery* oqCzyDostawcaC;             // head office: is a counterparty a supplier; prepared, run by no step

  // ---- dictionaries, drivers, vehicles, codes
  TOraQuery* oqFormPlatC;
  TOraQuery* oqFormPlatL;
  TOraQuery* oqGrKontrahC;
  TOraQuery* oqGrKontrahL;
  TOraQuery* oqMarkaC;
  TOraQuery* oqMarkaL;
  TOraQuery* oqDzialC;
  TOraQuery* oqDzialL;
  TOraQuery* oqKierowcaC;
  TOraQuery* oqKierowcaL;       // station driver by ID; updatable
  TOraQuery* oqKierowcaCIDL;    // station driver by head-office key
  TOraQuery* oqKierowcaNazwaL;  // unlinked station driver by name
  TOraQuery* oqAutoC;
  TOraQuery* oqAutoL;
  TOraQuery* oqACentralaIDL;    // station vehicle by head-office key
  TOraQuery* oqANrRejCentL;     // unlinked station vehicle by plate
  TOraQuery* oqCzyWSlownikuL;   // plate entered in a type-2 dictionary
  TOraQuery* oqKontrahRejL;     // head-office key of a station vehicle's owner
  TOraQuery* oqKodC;
  TOraQuery* oqKodL;
  TOraQuery* oqKodCentralaIDL;  // station code by head-office key
  TOraQuery* oqKodKodCentL;     // unlinked station code by its text
  TOraQuery* oqPobKontrahID;    // head-office counterparty of a code's owner

  // ---- card holders and their messages
  TOraQuery* oqOdbiorcaC;               // head office: changed holders with their card's owner
  TOraQuery* oqOdbiorcaL;               // station: holder by ID; updatable
  TOraQuery* oqOdCIDL;                  // station holder by head-office key
  TOraQuery* oqOdImieNazwKodPocztCIDL;  // unlinked station holder by postcode and name
  TOraQuery* oqOdbKomC;                 // head office: current messages per card
  TOraQuery* oqOdbKomModC;              // head office: changed messages
  TOraQuery* osDelOdbKomCIDL;           // station: every row of a message
  TOraQuery* osDelKomKontrahL;          // station: a message's rows on one counterparty's cards
  TOraQuery* osInsOdbKomL;
  TOraQuery* osDelOldKomL;              // station: expired messages

  // ---- links, limits, discounts, tags, payment terms
  TOraQuery* oqAutoKierowcaC;
  TOraQuery* oqAutoKierowcaL;
  TOraQuery* oqLimityC;
  TOraQuery* oqLimityL;          // station limit by ID; updatable
  TOraQuery* oqLimityCIDL;       // station limit by head-office key
  TOraQuery* oqLimityFindL;      // unlinked station limit by its six identifiers
  TOraQuery* oqStacjaC;          // head office: the station's group
  TOraQuery* oqRabatGrStacjaL;   // station discounts of another station group
  TOraQuery* oqRabatGrupyL;      // station discounts of the station's own group
  TOraQuery* osDelRabatGrupyStacji;
  TOraQuery* oqRabatyC;
  TOraQuery* oqRabatyL;          // station discount by ID; updatable, deletes linked rows only
  TOraQuery* oqRabatyCIDL;
  TOraQuery* oqRabatyFindL;
  TOraQuery* oqKontrahTagC;
  TOraQuery* oqCechaLCID;
  TOraQuery* oqSlownikLCID;
  TOraQuery* oqInsSlownikL;
  TOraQuery* oqSlownikiPowiazaniaCIDL;
  TOraQuery* oqSlownikiPowiazaniaSlownikIDRecIDL;
  TOraQuery* osInsSlownikiPowiazaniaL;
  TOraQuery* osUpdSlownikiPowiazaniaL;
  TOraQuery* oqTermPlatC;
  TOraQuery* oqTermPlatL;

  // ---- suppliers (ordering service)
  TOraQuery* oqC_Supplier;
  TOraQuery* oqC_SupplierProduct;
  TOraQuery* oqC_CheckSupplierProduct;
  TOraQuery* oqL_SupplierProduct;  // station product by GLOBAL_ID; updatable
  TOraQuery* oq_GetProductLocalId;
  TOraQuery* oq_GetSupplierLocalId;

  // ---- upload
  TOraQuery* oqKontrahLNowy;       // station counterparties changed since the upload watermark
  TOraQuery* osqInsKontrahC;       // head office: a counterparty history row
  TOraQuery* osqUpdateKontrahL;    // station: link and change time
  TOraQuery* oqKontrahC1;          // head office: current counterparty by ID
  TOraQuery* oqKtNIPKodPocztNazwaC;
  TOraQuery* oqKtNIPKodPocztC;
  TOraQuery* oqKtNIPNazwaC;
  TOraQuery* oqKtNIPC;
  TOraQuery* oqKtNazwaC;
  TOraQuery* oqPodobne;
  TOraQuery* oqAutoLNowy;
  TOraQuery* oqAutoCFind;
  TOraQuery* oqInsAutoC;
  TOraQuery* osqUpdateAutoL;
  TOraQuery* oqGrKontrahLNowy;
  TOraQuery* oqGrKontrahCImp;
  TOraQuery* oqKodLNowy;
  TOraQuery* osqInsKodC;
  TOraQuery* osqUpdateKodL;
  TOraQuery* oqOdbiorcaLNowy;
  TOraQuery* osUpdOdbiorcaL;
  TOraQuery* osInsOdbiorcaC;
  TOraQuery* osUpdOdbiorcaC;
  TOraQuery* osqUpdateGrKontrahL;
  TOraQuery* osInsPowiazanieC;
  TOraQuery* oqPowiazaniaC;
  TOraQuery* osDelPowiazaniaC;

  // Download watermark in use: head-office rows changed later are downloaded.
  TDateTime ImpOdDaty() const { return FImpOdDaty; }
  void SetImpOdDaty(TDateTime value) { FImpOdDaty = value; }
  // Upload watermark in use.
  TDateTime ExpOdDaty() const { return FExpOdDaty; }
  void SetExpOdDaty(TDateTime value) { FExpOdDaty = value; }
  // Supplier watermark in use.
  TDateTime ImpOdDatyDostawca() const { return FImpOdDatyDostawca; }
  void SetImpOdDatyDostawca(TDateTime value) { FImpOdDatyDostawca = value; }

  // The error text of the current pass: "| " before each error.
  const std::string& ErrorMsg() const { return FErrorMsg; }

  // No error has been noted in the current run.
  bool IsOK = false;

  // The download pass. Raises the exception of a failing step after its
  // rollback; the status row and the watermark stay as they were.
  void PobierzWszystko();
  // The download chain for one head-office counterparty, whatever its change
  // time; no status row, no watermark. The filter flags are restored.
  void PobierzJednegoKontrahenta(int32_t CentralaKontrahentID);
  // Reads the watermarks and the download switches from the settings.
  void PobierzDate();
  // Stores ImpData as the download watermark.
  void ZapiszImpData();
  // One line of the log; TimeStamp appends the whole seconds since the
  // previous time-stamped line.
  void MakeLog(const std::string& aLog, bool TimeStamp);
  void AddErrorMsg(const std::string& msg);
  // Nothing calls it.
  virtual bool DopisacKontrahLokalnie() { return true; }

  // The upload pass: what the station changed since the upload watermark
  // goes to the head office and the station rows are linked to what comes
  // back. Raises the exception of a failing step after its rollback of both
  // databases; the watermark and the "Wysyłanie" status row then stay.
  void WyslijWszystko();
  void WyslijGrKontrah();
  void WyslijKontrah();
  void WyslijAuto();
  void WyslijKodKontrah();
  void WyslijOdbiorca();
  // Stores ExpData as the upload watermark (unless a step was skipped) and
  // writes the closing status row: 0 when IsOK, else 1.
  void ZapiszExpData();
  // The most similar head-office counterparty of that NIP; 0 when none
  // reaches MinDopasowanie (0 to 100).
  int32_t SprawdzDopasowanie(const std::string& aNIP, const std::string& aNazwa, const std::string& aKodPoczt,
                             const std::string& aMiejscowosc, int32_t MinDopasowanie);

  // ---- the table steps; CentralaKontrahentID 1 or more limits a step to
  // the rows of that head-office counterparty, whatever their change time.
  void PobierzFormaPl();
  void PobierzGrKontrah();
  void PobierzKontrah(int32_t CentralaKontrahentID);
  void PobierzMarka();
  void PobierzDzial();
  void PobierzKierowca(int32_t CentralaKontrahentID);
  void PobierzKierowcaKod(int32_t CentralaKontrahentID);
  void PobierzAuto(int32_t CentralaKontrahentID);
  void PobierzAutoKod(int32_t CentralaKontrahentID);
  void PobierzKontrahKod(int32_t CentralaKontrahentID);
  // Copies the head-office foreign-identifier rows of one record.
  void PobierzObceID(int32_t aIDTypWlasny, int32_t aIDRecWlasny);
  void PobierzOdbiorca(int32_t CentralaKontrahentID);
  // The card messages changed since the watermark (0) or of one head-office
  // counterparty's cards. Joins the station transaction a caller holds; a
  // failing message undoes only its own rows.
  void PobierzKomunikaty(int32_t CentralaKontrahentID);
  void PobierzPowiazaniaAutoKierowca(int32_t CentralaKontrahentID);
  void PobierzLimity(int32_t CentralaKontrahentID);
  void PobierzRabaty(int32_t CentralaKontrahentID);
  void PobierzTagiKontrahenta(int32_t CentralaKontrahentID);
  void PobierzTermPlat();
  // The suppliers' products of the ordering service, in one transaction,
  // with their own watermark (DoCentrali\OstatniDostawca), which stays where
  // it was while a row is skipped for a product or supplier the station lacks.
  void PobierzDostawce();

  // Head-office clock taken at the start of the download pass.
  TDateTime ImpData = 0;
  // Head-office clock taken at the start of the upload pass.
  TDateTime ExpData = 0;

 protected:
  void DataModuleCreate() override;
  void DataModuleDestroy() override;

  // Pings the watchdog after every row and commit; a seam for tests, which
  // act between rows through it.
  virtual void NotifyWatchDog();

  // The station's identifier at the head office, read by the download pass;
  // the upload of the same run keeps it.
  int32_t StacjaID = 0;

 private:
  struct StepTexts;
  enum class CodeKind { Kierowca, Auto, Kontrahent };

  // Runs body as one transaction (or one on each database) with the step's
  // texts: not connected, start line, commit lines, error line, rollback,
  // re-raise.
  template <class Body>
  void RunStep(const StepTexts& texts, Body&& body);
  // Points a head-office query at the changed rows or at one counterparty.
  void BindChanged(TOraQuery* q, int32_t CentralaKontrahentID, const std::string& oneCondition);
  void AddSyncState(const std::string& Info, int32_t Status);
  TDateTime GetCentralaTime();
  // Notes an error the run goes on after: IsOK false, logged, error text.
  void NoteRowError(const std::string& text);
  // The execution report of a pass of module modul: "OK" or the error text.
  void ZapiszRaport(const char* modul);

  // ---- lookups: the station identifier of a head-office identifier, 0 when
  // none (see the .cpp for the missing-value texts)
  int32_t Lookup(TOraQuery* q, const char* param, const char* column, int32_t id, int32_t missing,
                 const char* missingText, const char* notConnectedText);
  int32_t GetKontrahID(int32_t aID);
  int32_t GetGrupaKontrahID(int32_t aID);
  int32_t GetAutoID(int32_t aID);
  int32_t GetKierowcaID(int32_t aID);
  int32_t GetBODzialID(int32_t aID);
  int32_t GetMarkaID(int32_t aID);
  int32_t GetFormaPlID(int32_t aID);
  int32_t GetKodKreskID(int32_t aID);
  int32_t GetGrupaPozTowID(int32_t aID);
  int32_t GetPozTowID(int32_t aID);

  // ---- card holders, tags, suppliers
  bool GetOdbiorcaL(int32_t aCentralaID, bool search, bool byKodPoczt, const std::string& KodPoczt, bool byNazwisko,
                    const std::string& Nazwisko, bool byImie, const std::string& Imie, int32_t& ID);
  int32_t PobierzCechaLID(int32_t CechaCID);
  int32_t PobierzSlownikLID(int32_t SlownikCID, const std::string& SlownikNazwa, const std::string& SlownikKod,
                            int32_t SlownikAktywny, int32_t CechaCID, int32_t Opcje);
  int32_t PobierzTagRecLID(int32_t RecCID, int32_t TableID);
  // Writes one head-office supplier product (the current row of q) by its
  // GLOBAL_ID; false (noted) when its product or supplier is not here.
  bool ZapiszSupplierProduct(TOraQuery* q, bool deleteInactive);
  int32_t GetLocalIdByGlobalId(int32_t GlobalId, TOraQuery* q);

  // ---- upload
  // The texts of an upload step, which writes both databases.
  static StepTexts UploadTexts(const char* name, const std::string& start, const std::string& errorPrefix);
  // Links the station row of L (its key field key) back to centralaID as
  // sent now through the station statement link, and records the link at
  // the head office in the step's transaction.
  void Powiaz(TOraQuery* link, const char* tabela, TDataSet* L, const char* key, int32_t centralaID);
  // Puts back the links an upload recorded but the station never committed
  // (a run ended between the two commits), then clears the record. Runs
  // before anything reads the links.
  void PrzywrocPowiazania();
  // Clears the record once every step of the pass committed on both sides.
  void UsunPowiazania();
  bool MatchKontrahInCentrala(const std::string& Nazwa, const std::string& NIP, const std::string& KodPoczt,
                              int32_t& ID, TDateTime& DataH);
  bool FindKontrahInCentrala(bool byNazwa, const std::string& Nazwa, bool byKodPoczt, const std::string& KodPoczt,
                             bool byNIP, const std::string& NIP, int32_t& ID, TDateTime& DataH);
  // Positions oqKontrahC1 on a head-office counterparty (0: none).
  bool LoadCentralaKontrah(int32_t ID, int32_t& KontrahentHID);
  void WstawHistorieKontrah(int32_t CID, bool hoRow);

  // ---- counterparties
  // The station counterparty matched by key (no switch) or, with identifier
  // 0, an unlinked one by the switched comparisons. ID 0 when none.
  bool FindKontrahLocal(int32_t aCentralaID, bool search, bool byKodPoczt, const std::string& KodPoczt, bool byNIP,
                        const std::string& NIP, bool byNazwa, const std::string& Nazwa, int32_t& ID);
  // The station counterparty a head-office row matches through the cascade.
  bool MatchKontrah(int32_t& ID);
  void SetNewKontrahDefaults();
  void CopyKontrahFromCentrala(bool copyPrintCopies);
  bool IsFleetCustomer(int32_t KontrahentID);

  // ---- vehicles and codes
  bool GetAutoL(int32_t aCentralaID, bool search, bool byNrRej, const std::string& NrRej, int32_t HoKontrahentID,
                int32_t& ID);
  bool SameOwnerInBothDBs(int32_t StationAutoID, int32_t HoKontrahentID);
  bool FindKodKreskL(int32_t aCentralaID, bool search, bool byKod, const std::string& Kod, int32_t& ID);
  void PobierzKod(CodeKind kind, int32_t CentralaKontrahentID);
  // A dictionary step over a whole station table (payment forms, groups,
  // brands, departments).
  struct DictSpec;
  enum Slownik { kFormaPl, kGrKontrah, kMarka, kDzial };
  static const DictSpec kSlowniki[];
  void PobierzSlownik(const DictSpec& spec);

  TDateTime FImpOdDaty = 0;
  TDateTime FExpOdDaty = 0;
  TDateTime FImpOdDatyDostawca = 0;
  std::string FErrorMsg;
  bool TylkoFlota = false;
  bool TylkoKredyt = false;
  bool KartyOdbiorcy = false;
  bool ImportPINKierowca = false;
  TDateTime currentTimeStamp = 0;
  // A step of the current pass was skipped for a lost connection: the
  // download watermark must not pass over it.
  bool FStepSkipped = false;
  // Why the station upgrade of the worker's creation stopped; empty when it
  // reached its last step.
  std::string FUpgradeError;
};
