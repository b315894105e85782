#pragma once
// Brings a station database up to the schema and settings level the station
// product expects: a fixed, numbered list of upgrade steps and a counter in
// the station's database registry ("KELTO", value AlterDBVer) that says which
// steps were already applied. Each run applies the steps above the counter in
// order and advances the counter after each one, so a step that fails stops
// the run and the next run starts again with it. The counter is shared with
// every other program that upgrades the same station.
//
// Statement errors a repeated step meets ("already exists" and "already
// done") are ignored; any other database error stops the run like a failing
// step, so a step is never counted as applied when a busy table kept it
// from running.
//
// Every statement, script and rights query runs on DBSession and commits on
// its own; no transaction spans steps.
//
// Thread use: the host's thread.
#include <cstdint>
#include <string>

#include "common/RegAccess.h"
#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSQL.h"
#include "platform/ora/OraScript.h"
#include "platform/ora/OraSession.h"
#include "platform/ora/OraTable.h"
#include "platform/vcl/Classes.h"

// The highest step number.
inline constexpr int32_t kAlterDBMaxVer = 59;
// The invoice-hub service the e-invoice export talks to by default.
inline constexpr const char* kKsefHubUrl = "https://ksefhub.kelto.pl:8443/KeltoKsefHub/";
// The log that notes a unique key the steps could not make (the worker's log).
inline constexpr const char* kUpgradeLog = "ImpExpKontrah.log";

class TupgAlterTable : public TDataModule {
 public:
  explicit TupgAlterTable(TComponent* owner);

  TOraTable* OraTable;  // opened with "ROWNUM <= 0" to learn a table's columns
  TOraSQL* OraSQL;      // one statement at a time, committed on its own
  TOraQuery* oqIndex;
  TOraScript* osBarPozZam_InsertSZT;
  TOraScript* osDodajKuponRabatowy;
  TOraScript* osDodajStanObcy;

  // The station session every step runs on.
  TOraSession* DBSession = nullptr;
  // Empty after a successful AlterTables; else "Wersja:<level> Maks.Wer:59 Opis:<message>".
  std::string ErrorMessage;

  // Applies the pending steps; false when one raised (see ErrorMessage).
  bool AlterTables();

  // Runs AlterStatement when TableName has no column NewFieldName. A missing
  // table raises.
  void Alter(const std::string& TableName, const std::string& NewFieldName, const std::string& AlterStatement);
  // Runs one statement; "already exists" errors are ignored, others raise.
  void ExecuteSql(const std::string& sqlStatement);

  // The country list of the counterparty settings, entries joined by "|".
  static const char* const CountryList;

 private:
  void Bind();
  void ExecuteSqlQuiet(const std::string& sqlStatement);
  bool HasColumn(const std::string& table, const std::string& column);
  void RunScript(TOraScript* script);
  void RunStep(int32_t step, TRegAccess& reg);
  void AddRight(int32_t group, int32_t bits);
  void RemoveRight(int32_t group, int32_t bits);
  void UniqueBarCodeIndex();
  void WriteGlobalDefaults(TRegAccess& reg);
};
