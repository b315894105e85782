#pragma once
// Brings a station database up to the schema and settings level the station
// product expects: a fixed, numbered list of upgrade steps and a counter in
// the station's database registry ("KELTO", value AlterDBVer) that says which
// steps were already applied. Each run applies the steps above the counter in
// order and advances the counter after each one, so a step that fails stops
// the run and the next run starts again with it. The counter is shared with
// every other program that upgrades the same station.
//
// A step is data: a list of actions (UpgradeSteps) run by one routine. A
// step can be ended half-way (the process killed between two statements,
// each committed on its own); the next run repeats the whole step, so every
// action is safe to repeat: statement errors a repeated step meets ("already
// exists" and "already done") are ignored, also inside scripts, which go on
// with their next statement. Any other database error of a plain statement
// stops the run like a failing step; statements whose errors the step
// ignores (quiet statements, scripts, rights of one row) still stop it when
// the database could not run them (a busy table, a full disk, an I/O error, a
// rolled-back transaction: IsDatabaseFailure), so a step is never counted as
// applied when the database kept it from running.
//
// Every statement, script and rights query runs on DBSession and commits on
// its own; no transaction spans steps.
//
// Thread use: the host's thread.
#include <cstdint>
#include <string>
#include <vector>

#include "common/RegAccess.h"
#include "counterparty/SettingDefaults.h"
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

// The scripts a step can run.
enum class UpgradeScript {
  BarPozZam_InsertSZT,
  DodajKuponRabatowy,
  DodajStanObcy,
  AnalitykaPozTow,
  FPLOperacje,
  TankowaniaHistoriaLowLevel,
  OptimizeTriggers,
};

// One action of an upgrade step.
struct UpgradeAction {
  enum class Kind {
    AddColumn,      // sql runs when table has no column `column` (Alter)
    Sql,            // sql; errors of a repeated statement ignored (ExecuteSql)
    QuietSql,       // sql; every error ignored but a database failure
    Script,         // script; statements already done skipped, another error ends it quietly
                    // (a database failure ends the run)
    BarCodeKey,     // the unique bar-code key, built beside the old one first
    AddRight,       // group, bits for every user and actor
    RemoveRight,    // group, bits from every user and actor
    DeleteSetting,  // settings[0]'s section and name, under "GLOBAL"
    Settings,       // settings under "GLOBAL", written as mode says
  };
  Kind kind = Kind::Sql;
  std::string table{}, column{}, sql{};
  UpgradeScript script = UpgradeScript::BarPozZam_InsertSZT;
  int32_t group = 0;
  int32_t bits = 0;
  std::vector<SettingDefault> settings{};
  SettingWrite mode = SettingWrite::Overwrite;
  // When set, the action runs only when this table has this column.
  std::string whenTable{}, whenColumn{};
};

struct UpgradeStep {
  int32_t number;
  std::vector<UpgradeAction> actions;
};

// Every step in order, numbered 1 to kAlterDBMaxVer.
const std::vector<UpgradeStep>& UpgradeSteps();
// The settings of step 39, each written only when missing.
const std::vector<SettingDefault>& GlobalDefaults();
// The text of a script a step runs.
std::string UpgradeScriptText(UpgradeScript script);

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
  bool AlterTables() { return AlterTablesUpTo(kAlterDBMaxVer); }
  // The same, stopping after step lastStep (tests look at each step alone).
  bool AlterTablesUpTo(int32_t lastStep);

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
  void RunScript(UpgradeScript script);
  void RunAction(const UpgradeAction& action, TRegAccess& reg);
  void ChangeRight(int32_t group, int32_t bits, bool add);
  void UniqueBarCodeIndex();
};
