/*
 * Brings a station's settings, user rights and schema up to this version, in that order.
 * MakeUpgrade seeds default settings globally and for each workstation, grants one right to users
 * and actors, and then executes the schema script, whose errors go through the handler to the base
 * class's logging. Two further scripts, generated from one trigger table, switch the insert
 * triggers between the plain form and the ABOVE MAX form; they are built here, but MakeUpgrade
 * does not run them.
 */
#include "counterparty/dmUpg_2125_2126.h"

#include <string>

#include "common/RegAccess.h"
#include "counterparty/RightsSupport.h"
#include "counterparty/SettingDefaults.h"

namespace {

// One row yields one trigger statement. The strings are pasted into the SQL as they stand, so they
// must be valid identifiers.
struct InsertTrigger {
  const char* trigger;
  const char* table;
  // The column the trigger fills. It is not ID everywhere: NAGLTR uses NAGLTRID and POZMAGS uses
  // POZMAGSID.
  const char* key;
  const char* sequence;
};

// The insert triggers of the optimisation, in the order the script replaces
// them (the TransNaKarte trigger twice, as the script has it).
constexpr InsertTrigger kTriggers[] = {
    {"TRIG_LOG_BINS", "LOG", "ID", "SEQ_LOG"},
    {"TRIG_NAGLDOKROZCH_BINS", "NAGLDOKROZCH", "ID", "SEQ_NAGLDOKROZCH"},
    {"TRIG_TRANSNAKARTE_BINS", "TRANSNAKARTE", "ID", "SEQ_TRANSNAKARTE"},
    {"TRIG_TRANSNAKARTE_BINS", "TRANSNAKARTE", "ID", "SEQ_TRANSNAKARTE"},
    {"TRIG_NAGLTRQMV_BINS", "NAGLTRQMV", "ID", "SEQ_NAGLTRQMV"},
    {"TRIG_NAGLTR_BINS", "NAGLTR", "NAGLTRID", "SEQ_NAGLTR"},
    {"TRIG_NAGLRAPD5_BINS", "NAGLRAPD5", "ID", "SEQ_NAGLRAPD5"},
    {"TRIG_POZDOKRAPD5_BINS", "POZDOKRAPD5", "ID", "SEQ_POZDOKRAPD5"},
    {"TRIG_POZDOKROZCH_BINS", "POZDOKROZCH", "ID", "SEQ_POZDOKROZCH"},
    {"TRIG_POZTRPOZMAG_BINS", "POZTRPOZMAG", "ID", "SEQ_POZTRPOZMAG"},
    {"TRIG_POZTRSPRZ_BINS", "POZTRSPRZ", "ID", "SEQ_POZTRSPRZ"},
    {"TRIG_SPRZ_POZYCJE_BINS", "SPRZ_POZYCJE", "ID", "SEQ_SPRZ_POZYCJE"},
    {"TRIG_KONTROLOPERACJE_BINS", "KONTROLOPERACJE", "ID", "SEQ_KONTROLOPERACJE"},
    {"TRIG_POZDOKPRZYCHS_BINS", "POZDOKPRZYCHS", "ID", "SEQ_POZDOKPRZYCHS"},
    {"TRIG_POZMAGSREF_BINS", "POZMAGSREF", "ID", "SEQ_POZMAGSREF"},
    {"TRIG_POZMAGS_BINS", "POZMAGS", "POZMAGSID", "SEQ_POZMAGS"},
};

// aboveMax: the older form, which skips keys inserted by hand.
std::string TriggerScript(bool aboveMax) {
  // The first row with aboveMax false gives "CREATE OR REPLACE IDENTITY TRIGGER TRIG_LOG_BINS ON
  // LOG (ID) FROM SEQ_LOG;". With true, " ABOVE MAX" goes in before the semicolon. The semicolon
  // ends each statement, so the rows form one multi-statement script.
  std::string sql;
  for (const InsertTrigger& t : kTriggers) {
    sql += std::string("CREATE OR REPLACE IDENTITY TRIGGER ") + t.trigger + " ON " + t.table + " (" + t.key +
           ") FROM " + t.sequence + (aboveMax ? " ABOVE MAX" : "") + ";\n";
  }
  return sql;
}

// The order matters in several places. Tables and sequences come before the triggers that name
// them. PayTermTr must lose its old primary key before the new one on ID can be added, and that
// key must exist before PayTermTrDCC can reference it; deleting a PayTermTr row then deletes its
// PayTermTrDCC rows too. The script does not add PayTermTr.ID itself, so the column has to be
// there already. The unique index on external_transaction_id cannot be built over duplicate
// values. MinVersion is raised last, after all the structural changes.
const char* const kUpg_2125_2126 = R"(
CREATE TABLE PayTermDailyHdr (ID NUMBER(10) PRIMARY KEY, WorkstationID NUMBER(10), Data DATE DEFAULT SYSDATE, Status NUMBER(5) DEFAULT 0);
CREATE INDEX IDX_PAYTERMDAILYHDR_DATA ON PayTermDailyHdr (Data, WorkstationID);
CREATE SEQUENCE seq_PayTermDailyHdr START WITH 1 INCREMENT BY 1;
CREATE OR REPLACE IDENTITY TRIGGER TRIG_PAYTERMDAILYHDR_BINS ON PayTermDailyHdr (ID) FROM seq_PayTermDailyHdr;
CREATE TABLE PayTermDaily (ID NUMBER(10) PRIMARY KEY, PayTermDailyHdrID NUMBER(10), CardType VARCHAR2(40), Amount NUMBER(14,4), Cnt NUMBER(10));
CREATE INDEX IDX_PAYTERMDAILY_HDR ON PayTermDaily (PayTermDailyHdrID);
CREATE SEQUENCE seq_PayTermDaily START WITH 1 INCREMENT BY 1;
CREATE OR REPLACE IDENTITY TRIGGER TRIG_PAYTERMDAILY_BINS ON PayTermDaily (ID) FROM seq_PayTermDaily;
ALTER TABLE TMOB ADD (PayTermTrID NUMBER(10));
ALTER TABLE PayTermTr ADD (ReceiptNo VARCHAR2(40), AuthCode VARCHAR2(40));
ALTER TABLE NAGLDOKZLEC ADD (PayTermTrID NUMBER(10));
CREATE TABLE QUEUE_DOCUMENT_HEADER (ID NUMBER(10) PRIMARY KEY, DocID NUMBER(10), DocType NUMBER(5), Status NUMBER(5) DEFAULT 0, Data DATE DEFAULT SYSDATE);
CREATE SEQUENCE seq_Queue_Document_Header START WITH 1 INCREMENT BY 1;
CREATE OR REPLACE IDENTITY TRIGGER TRIG_QUEUE_DOC_HEADER_BINS ON QUEUE_DOCUMENT_HEADER (ID) FROM seq_Queue_Document_Header;
CREATE TABLE QUEUE_DOCUMENT_POSITION (ID NUMBER(10) PRIMARY KEY, HeaderID NUMBER(10), PozTowID NUMBER(10), Ilosc NUMBER(14,4));
CREATE SEQUENCE seq_Queue_Document_Position START WITH 1 INCREMENT BY 1;
CREATE OR REPLACE IDENTITY TRIGGER TRIG_QUEUE_DOC_POSITION_BINS ON QUEUE_DOCUMENT_POSITION (ID) FROM seq_Queue_Document_Position;
CREATE TABLE AwardPozDokRozch (ID NUMBER(10) PRIMARY KEY, PozDokRozchID NUMBER(10), AwardCode VARCHAR2(40));
CREATE INDEX IDX_AwardCode ON AwardPozDokRozch (AwardCode);
ALTER TABLE Sprz_Pozycje ADD (Award NUMBER(1) DEFAULT 0);
CREATE SEQUENCE seq_PayTermTrID START WITH 1 INCREMENT BY 1;
ALTER TABLE PayTermTr DROP CONSTRAINT PK_PayTermTr;
ALTER TABLE PayTermTr ADD CONSTRAINT PK_PayTermTrID PRIMARY KEY (ID);
CREATE OR REPLACE IDENTITY TRIGGER TRIG_PAYTERMTR_BINS ON PayTermTr (ID) FROM seq_PayTermTrID;
CREATE TABLE PayTermTrDCC (ID NUMBER(10) PRIMARY KEY, PayTermTrID NUMBER(10) REFERENCES PayTermTr (ID) ON DELETE CASCADE, Text1 VARCHAR2(100), Text2 VARCHAR2(100), MarkUpText VARCHAR2(100), MarkUpInfo VARCHAR2(100));
CREATE INDEX IDX_PAYTERMTRDCC_TR ON PayTermTrDCC (PayTermTrID);
CREATE SEQUENCE seq_PayTermTrDCC START WITH 1 INCREMENT BY 1;
CREATE OR REPLACE IDENTITY TRIGGER TRIG_PAYTERMTRDCC_BINS ON PayTermTrDCC (ID) FROM seq_PayTermTrDCC;
CREATE OR REPLACE IDENTITY TRIGGER SYNC_QUEUE_bins ON SYNC_QUEUE (ID) FROM seq_Sync_Queue;
ALTER TABLE PayTermTr ADD (TerminalType NUMBER(5) DEFAULT 0);
CREATE UNIQUE INDEX UQ_SIM_REG_EXT_TRANS_ID ON sim_registration (external_transaction_id);
update TablesVer set MinVersion = 126;
COMMIT;
)";

}  // namespace

TdmUpg_2125_2126::TdmUpg_2125_2126(TComponent* AOwner) : UpgradeScriptModule(AOwner, "dm_2125_2126.log") {
  SetName("dmUpg_2125_2126");
  // Both scripts come from the same table and differ only in ABOVE MAX, so a trigger added to
  // kTriggers is covered by the switch and by its reversal.
  osOptimizeTriggers = NewScript("osOptimizeTriggers", TriggerScript(false).c_str());
  osRestoreTriggers = NewScript("osRestoreTriggers", TriggerScript(true).c_str());
  osUpg_2125_2126 = NewScript("osUpg_2125_2126", kUpg_2125_2126);
  // The handler is attached to the full upgrade alone; the two trigger scripts get none here.
  osUpg_2125_2126->OnError = [this](TOraScript* sender, const Exception& e, const std::string& sql,
                                    TErrorAction& action) { osUpg_2125_2126Error(sender, e, sql, action); };
}

void TdmUpg_2125_2126::osUpg_2125_2126Error(TOraScript*, const Exception& E, const std::string& SQL,
                                            TErrorAction& Action) {
  LogScriptError(E, SQL, Action);
}

void TdmUpg_2125_2126::SeedRegistryDefaults() {
  // Global settings are written before the workstation ones, and the same view then supplies the
  // workstation names. A view that cannot be created raises an exception, which ends the seeding
  // but does not undo what was already written.
  auto global = CreateGlobalRegAccess();
  if (!global) throw Exception("Cannot create the settings view");
  // Each view is given the upgrade's session before anything is written through it.
  global->SetDBSession(Session());
  // The value types are spelled out, so identifiers go in as int32_t, switches as bool and texts
  // as std::string. The job switches start as false and the last-sent identifiers at 0.
  // WhenMissing is passed so that values a station already has are not the target of these
  // defaults.
  WriteSettings(*global,
                {
                    {"VOSKARIN", "LastSentTankArchId", int32_t{0}},
                    {"VOSKARIN", "LastPZId", int32_t{0}},
                    {"VOSKARIN", "NotificationEmailAddress", std::string()},
                    {"VOSKARIN", "TankArchJob", false},
                    {"VOSKARIN", "PZJob", false},
                    {"VOSKARIN", "ApiPZJob", false},
                    {"VOSKARIN", "ApiTankArchJob", false},
                    {"VOSKARIN", "ApiLastSentTankArchId", int32_t{0}},
                    {"VOSKARIN", "ApiLastPZId", int32_t{0}},
                    {"VOSKARIN", "ApiUrl", std::string()},
                    {"VOSKARIN", "ApiKey", std::string()},
                    {"KeltoWebService\\MAILAPI", "MailApiURL", std::string("http://localhost:8080/mailApi")},
                    {"KeltoWebService\\MAILAPI", "MailApiKey", std::string()},
                    {"TarvConnect", "CallbackUrl", std::string()},
                    {"TorbiskLoyalty", "AwardCardPrefix", std::string("A")},
                },
                SettingWrite::WhenMissing);
  // With no workstation names the loop does nothing. An exception for one workstation leaves the
  // later ones unseeded.
  for (const std::string& name : global->GetWorkstationNames()) {
    auto local = CreateLocalRegAccess(name);
    if (!local) throw Exception("Cannot create the settings view of " + name);
    local->SetDBSession(Session());
    // Of the three terminal switches only cancellation defaults to true; the terminal itself
    // starts disabled.
    WriteSettings(*local,
                  {
                      {"RESTService\\PaymentTerminal", "PaymentTerminalEnabled", false},
                      {"RESTService\\PaymentTerminal", "PaymentTerminalWithoutPrinter", false},
                      {"RESTService\\PaymentTerminal", "PaymentTerminalCancellationEnabled", true},
                  },
                  SettingWrite::WhenMissing);
  }
}

bool TdmUpg_2125_2126::MakeUpgrade() {
  IsError = false;
  // Seeding and the rights grants stand outside the try, so their exceptions reach the caller;
  // only a standard exception from the script is turned into false.
  SeedRegistryDefaults();
  {
    // The inner block frees the rights helper before the schema script starts.
    ComponentPtr<TRightsSupport> rights(Create<TRightsSupport>(nullptr));
    rights->SetSession(Session());
    // Users and actors receive the same right number and mask, so a change to one call belongs in
    // the other as well.
    rights->AddRightToAllUsers(69, 0x40000);
    rights->AddRightToAllActors(69, 0x40000);
  }
  try {
    osUpg_2125_2126->Execute();
  } catch (const std::exception&) {
    return false;
  }
  // Errors the handler dealt with do not arrive as exceptions, so the flag has to be checked even
  // after Execute returns normally.
  return !IsError;
}
