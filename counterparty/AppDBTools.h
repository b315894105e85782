#pragma once
// Small questions about the station database and the payment-terminal
// configuration: whether a column exists, the schema version, item and
// fuelling look-ups, the payment-form history of a document, and the move
// of the terminal settings from the settings tree into their own table.
//
// Every method takes the session to use last. Without one the host main
// module's session is used; inside the plug-ins that module is never
// assigned, so their callers always pass a session (a method left without
// any raises Exception).
//
// Thread use: no state of its own; the session's rules apply.
#include <cstdint>
#include <string>

#include "platform/ora/DataSet.h"
#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSession.h"
#include "platform/ora/VirtualTable.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

// Table-kind codes of document payment forms and of their history rows.
inline constexpr int32_t kTableDokParagon = 104;  // document types 12 and 31
inline constexpr int32_t kTableDokFaktura = 18;   // every other type
inline constexpr int32_t kTableDokHistoria = 115;

class TAppDBTools {
 public:
  // Whether USER_TAB_COLS has the column, names compared upper-cased.
  static bool CzyIstniejeKolumna(const std::string& Tabela, const std::string& Kolumna,
                                 TOraSession* OraSession = nullptr);
  // MAJVERSION + MINVERSION / 10^(its digits) of TABLESVER; 0 without a row.
  static Currency GetDBVersion(TOraSession* OraSession = nullptr);
  static int32_t GetTypPozTow(int32_t PozTowID, TOraSession* OraSession = nullptr);
  static int32_t FindTankInArch(int32_t PozTransakcID, TOraSession* OraSession = nullptr);
  static int32_t GetPozTrSprzFromTank(int32_t TankID, TOraSession* OraSession = nullptr);
  // Stores the link and commits; true when it ran.
  static bool SavePozTrSprzInTank(int32_t TankID, int32_t PozTransakcID, TOraSession* OraSession = nullptr);
  // The newest payment-terminal transaction of a document; all 0 without one.
  static void GetInfoFromPayTermTr(int32_t aDocID, int32_t aTableDok, int32_t& WorkstationID, int32_t& WorkerID,
                                   int32_t& TransactionType, Currency& Amount, TOraSession* OraSession = nullptr);
  // The payment form of that type with the lowest ID; 0 and empty without one.
  static void GetFormaPlatnosciFromType(int32_t aFormType, int32_t& FPID, std::string& FPName,
                                        TOraSession* OraSession = nullptr);
  // Appends the payment forms of a document to vtDane (made when empty:
  // the FPLDOK columns plus "<first column>Version", set to DokVersion).
  static void GetFormaPlatnosciFromDok(int32_t DokID, int32_t DokTyp, int32_t DokVersion,
                                       ComponentPtr<TVirtualTable>& vtDane, TOraSession* OraSession = nullptr);
  // One FPLOPERACJE row per row of vtDane; nothing for an empty table.
  static void SaveFormaPlatnosciHistoryFromDok(int32_t DokID, int32_t DokTyp, TVirtualTable* vtDane,
                                               TOraSession* OraSession = nullptr);
  // Appends the rows of an open source to aDestTable (made when empty with
  // the source's columns); frees the source.
  static void GetDataFromTableToVirtual(ComponentPtr<TOraQuery> aSourceTable, ComponentPtr<TVirtualTable>& aDestTable,
                                        TOraSession* OraSession = nullptr);
  // Gives the query (made when empty) the list of enabled terminals per
  // workstation from the settings tree; it is not opened.
  static void GetPaymentTerminalsForWorkstations(ComponentPtr<TOraQuery>& aPayTermQuery,
                                                 TOraSession* OraSession = nullptr);
  // Rewrites PAYTERMCONFIGURATION from the settings tree in one transaction;
  // the time of the move, or 0 when it failed (nothing is changed then).
  static TDateTime MigratePaymentTerminalsRegistrySettings(TOraSession* OraSession = nullptr);
  // Deletes the terminal values of every workstation; the time of the last
  // deletion, 0 without workstations.
  static TDateTime DeletePaymentTerminalsRegistrySettings(TOraSession* OraSession = nullptr);
  // The query over active payment forms and active terminals, with filters.
  static void ReplacePaymentMethodsWithTerminals(TSQLText& SQLScript, bool OnlyPayTerminals, int32_t WorkstationID,
                                                 int32_t ShowOnlyPaymentMethods);
  // Copies nothing: reopens tblFrom and returns false.
  static bool CopyRecord(TDataSet* tblFrom, TDataSet* tblTo, int32_t StartIndex);
};
