/*
 * Holds two SQL scripts and runs them as one upgrade step: a fuelling history table, then four
 * correction dictionaries. MakeUpgrade creates the history table only if its key column is not
 * found, then executes the dictionary script. Errors in that second script pass through the
 * handler to the base class's logging, and the result is taken from the IsError flag or from an
 * exception.
 */
#include "counterparty/dmUpg_2121_2122.h"

#include "counterparty/AppDBTools.h"

namespace {

const char* const kTankowaniaHistoriaLowLevel = R"(
CREATE TABLE TANKHIST (
  IDTANK NUMBER(10) NOT NULL,
  DATATANK DATE DEFAULT SYSDATE,
  ILOSC NUMBER(10,4),
  PALIWOID NUMBER(10),
  NRDYSTR NUMBER(5),
  CENAJEDN NUMBER(10,4),
  WAZID NUMBER(10), OWNERID NUMBER(10), OPERATIONID NUMBER(10),
  CONSTRAINT PK_IDTANK PRIMARY KEY (IDTANK)
);
COMMIT;
)";

// Each dictionary follows the same order: table, name index, sequence, then the trigger that names
// both table and sequence. MinVersion is raised last, so a run that stops earlier leaves the old
// value in place.
const char* const kUpg_2121_2122 = R"(
CREATE TABLE Corr_Dict (ID NUMBER(10) PRIMARY KEY, Nazwa VARCHAR2(100), Aktywny NUMBER(1) DEFAULT 1);
CREATE INDEX IDX_CORR_DICT_NAZWA ON Corr_Dict (Nazwa);
CREATE SEQUENCE seq_Corr_Dict START WITH 1 INCREMENT BY 1;
CREATE OR REPLACE IDENTITY TRIGGER TRIG_CORR_DICT_BINS ON Corr_Dict (ID) FROM seq_Corr_Dict ABOVE MAX;
CREATE TABLE Doc_Out_Corr_Dict (ID NUMBER(10) PRIMARY KEY, Nazwa VARCHAR2(100), Aktywny NUMBER(1) DEFAULT 1);
CREATE INDEX IDX_DOC_OUT_CORR_DICT_NAZWA ON Doc_Out_Corr_Dict (Nazwa);
CREATE SEQUENCE seq_Doc_Out_Corr_Dict START WITH 1 INCREMENT BY 1;
CREATE OR REPLACE IDENTITY TRIGGER TRIG_DOC_OUT_CORR_DICT_BINS ON Doc_Out_Corr_Dict (ID) FROM seq_Doc_Out_Corr_Dict ABOVE MAX;
CREATE TABLE Doc_In_Corr_Dict (ID NUMBER(10) PRIMARY KEY, Nazwa VARCHAR2(100), Aktywny NUMBER(1) DEFAULT 1);
CREATE INDEX IDX_DOC_IN_CORR_DICT_NAZWA ON Doc_In_Corr_Dict (Nazwa);
CREATE SEQUENCE seq_Doc_In_Corr_Dict START WITH 1 INCREMENT BY 1;
CREATE OR REPLACE IDENTITY TRIGGER TRIG_DOC_IN_CORR_DICT_BINS ON Doc_In_Corr_Dict (ID) FROM seq_Doc_In_Corr_Dict ABOVE MAX;
CREATE TABLE Doc_Surowce_In_Corr_Dict (ID NUMBER(10) PRIMARY KEY, Nazwa VARCHAR2(100), Aktywny NUMBER(1) DEFAULT 1);
CREATE INDEX IDX_DOC_SUR_IN_CORR_DICT_NAZWA ON Doc_Surowce_In_Corr_Dict (Nazwa);
CREATE SEQUENCE seq_Doc_Surowce_In_Corr_Dict START WITH 1 INCREMENT BY 1;
CREATE OR REPLACE IDENTITY TRIGGER TRIG_DOC_SUR_IN_CORR_DICT_BINS ON Doc_Surowce_In_Corr_Dict (ID) FROM seq_Doc_Surowce_In_Corr_Dict ABOVE MAX;
update TablesVer set MinVersion = 122;
COMMIT;
)";

}  // namespace

TdmUpg_2121_2122::TdmUpg_2121_2122(TComponent* AOwner) : UpgradeScriptModule(AOwner, "dm_2121_2122.log") {
  SetName("dmUpg_2121_2122");
  osTankowaniaHistoriaLowLevel = NewScript("osTankowaniaHistoriaLowLevel", kTankowaniaHistoriaLowLevel);
  osUpg_2121_2122 = NewScript("osUpg_2121_2122", kUpg_2121_2122);
  // Only the full script gets this handler; the history script is run through RunIgnoringErrors
  // instead. The lambda captures this, so the module must outlive any run of the script.
  osUpg_2121_2122->OnError = [this](TOraScript* sender, const Exception& e, const std::string& sql,
                                    TErrorAction& action) { osUpg_2121_2122Error(sender, e, sql, action); };
}

void TdmUpg_2121_2122::osUpg_2121_2122Error(TOraScript*, const Exception& E, const std::string& SQL,
                                            TErrorAction& Action) {
  LogScriptError(E, SQL, Action);
}

bool TdmUpg_2121_2122::MakeUpgrade() {
  try {
    // Cleared first, so that a failure from an earlier run does not decide this result.
    IsError = false;
    // Finding column IDTANK stands for the whole table existing, and the create script is then
    // skipped. The probe is inside the try, so a standard exception from it also gives false.
    if (!TAppDBTools::CzyIstniejeKolumna("TANKHIST", "IDTANK", Session()))
      RunIgnoringErrors(osTankowaniaHistoriaLowLevel);
    osUpg_2121_2122->Execute();
    return !IsError;
  } catch (const std::exception&) {
    return false;
  }
}
