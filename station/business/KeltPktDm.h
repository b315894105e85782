#pragma once
// Loyalty points: the rules that grant points per product, product group or
// product kind, the points of one sale, card balances, and prize-issue
// documents that spend points from a card and their cancellation.
//
// Every query runs on the station session of the host's main module (or on
// the session handed to the constructor); transactions go through that
// session. Inside the plug-ins only the prize-issue printout creates the
// module.
//
// One sale: ClearPkt, SetDaneDoNaliczeniaPkt, AddToPKt per line, OblSumePkt,
// then UpdatePktNaKarcie with the sum. ReadParams must run once before the
// first AddToPKt: it is the only writer of the priorities.
//
// Card numbers are looked up and stored without surrounding blanks.
//
// Busy card rows ("FOR UPDATE NOWAIT", code 54) are retried after 1000 ms:
// up to 5 times in UpdatePktNaKarcie, up to 6 attempts in ZapiszDokWydania.
// A prize issue computes the new balance from the row read under its lock,
// so two stations spending from one card never take more than it holds.
//
// Thread use: a module belongs to the thread of its session.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ora/DataSet.h"
#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSession.h"
#include "platform/ora/VirtualTable.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

enum TUpdatePktNaKarcieError { upnkeOK = 0, upnkeIndexExist = 1, upnkeError = 2 };

// What a rule applies to (TABLEID).
inline constexpr int32_t kKeltPktTowar = 2;
inline constexpr int32_t kKeltPktGrupa = 3;
inline constexpr int32_t kKeltPktTypTowaru = 102;

// The module's display and message texts (the station program translates
// them).
extern std::string rsKeltPktWylaczone;     // "Wyłączone"
extern std::string rsKeltPktBezterminowo;  // "Bezterminowo"
extern std::string rsKeltPktZaMaloPkt;     // too few points for the prize
extern std::string rsKeltPktUwaga;         // "Uwaga"
extern std::string rsKeltPktBrakKarty;     // no card row
extern std::string rsKeltPktProblemZapis;  // the document could not be stored
extern std::string rsKeltPktOpis;          // "Opis :"
extern std::string rsKeltPktNr;            // "Nr"
extern std::string rsKeltPkt1PktZa;        // "1 pkt za"
extern std::string rsKeltPktPkt;           // "pkt"
extern std::string rsKeltPktWaluta;        // the currency symbol, "zł"

struct TPriorSumPkt {
  int32_t TableID = 0;
  bool AddToEarlier = false;
};

class TdmKeltPkt : public TDataModule {
 public:
  // On the main module's session (none inside the plug-ins: every query
  // then raises).
  explicit TdmKeltPkt(TComponent* AOwner);
  TdmKeltPkt(TComponent* AOwner, TOraSession* aSession);
  ~TdmKeltPkt() override;

  TSmartQuery* sqNagroda;
  TField* sqNagrodaKELTPKTNAGRODAID = nullptr;  // set by OpenNagroda
  TField* sqNagrodaNAGRODAAKT = nullptr;
  TField* sqNagrodaNAZWANAGRODY = nullptr;
  TField* sqNagrodaPUNKTY = nullptr;
  TSmartQuery* sqPkt;
  TOraQuery* sqPktView;
  TOraQuery* sqPktViewCentrala;
  TOraQuery* oqGetPkt;
  TOraQuery* oqPozTow;
  TSmartQuery* sqKarty;
  TOraQuery* oqGetKarte;
  TOraQuery* oqNaglTr;
  TSmartQuery* sqWydanie;
  TVirtualTable* vtPozTow;
  TVirtualTable* vtTypPozTow;
  TVirtualTable* vtGrupy;

  // The field labels of the prize list, as its grid shows them.
  static std::string NagrodaLabel(std::string_view FieldName);
  // Opens the prize list and points the four sqNagroda fields at it.
  void OpenNagroda();

  void ReadParams();
  void ClearPkt();
  void SetDaneDoNaliczeniaPkt(const std::string& NumerKarty, int32_t KontrahID, int32_t NaglTrID);
  void AddToPKt(int32_t PozTowID, Currency Ilosc, Currency Kwota);
  int32_t OblSumePkt() const { return FSumaPkt; }
  bool FindPkt(int32_t TableID, int32_t RecID);
  int32_t GetSumePktNaKarcie(const std::string& NumerKarty, int32_t KontrahID);
  TUpdatePktNaKarcieError UpdatePktNaKarcie(const std::string& NumerKarty, int32_t KontrahID, int32_t IleDodacPKT,
                                            int32_t aNaglTrID);
  bool KasujKarte(const std::string& NumerKarty, int32_t KontrahID);
  // The new KELTPKTWYDANIEID, or 0 (the reason went to a message box).
  int32_t ZapiszDokWydania(int32_t KontrahentID, const std::string& Odbierajacy, const std::string& NrKarty,
                           int32_t NagrodaID, const std::string& NazwaNagrody, int32_t Ilosc, int32_t Punkty);
  bool AnulujDokWydania(int32_t KeltPktWydanieID);

  // Display of the current row of sqPktView or sqPktViewCentrala: KELTPKTAKT,
  // DATAOD, DATADO, PUNKTY, TYPPKT and the computed Waznosc (label
  // "Naliczanie pkt."); any other field as its text.
  static std::string PktViewText(TDataSet* View, std::string_view FieldName);

  // What the current sale has gathered.
  const std::string& NumerKarty() const { return FNumerKarty; }
  int32_t KontrahID() const { return FKontrahID; }
  int32_t NaglTrID() const { return FNaglTrID; }
  const TPriorSumPkt& PriorSumPkt(int Level) const { return FPriorSumPkt[Level]; }

  TOraSession* Session() const { return FSession; }

 protected:
  void DataModuleCreate() override;
  void DataModuleDestroy() override;

  int32_t FSumaPkt = 0;
  std::string FNumerKarty;
  int32_t FKontrahID = 0;
  int32_t FNaglTrID = 0;
  TPriorSumPkt FPriorSumPkt[3];

 private:
  // Commits an open transaction and starts a new one.
  void RestartTransaction();
  void RollbackQuietly() noexcept;
  // Restricts sqKarty to one counterparty's card and opens it.
  void OpenKarta(const std::string& NumerKarty, int32_t KontrahID);
  // Restricts sqWydanie to condition (with its parameter) and opens it.
  void OpenWydanie(const std::string& Condition, const std::string& Param, const OraValue& Value);

  TOraSession* FSession;
};
