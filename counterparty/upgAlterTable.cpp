/*
 * Carries a station database through a numbered list of schema, settings and rights changes. The
 * list is plain data built once per process; AlterTablesUpTo reads the stored counter, skips the
 * steps at or below it and hands each action of the remaining ones to RunAction, which picks the
 * routine for its kind. Statements, scripts and rights changes run on DBSession, while settings
 * and the counter share one TRegAccess whose default path is switched back and forth between two
 * roots. The counter moves only after the last action of a step has returned, so the routines
 * differ mainly in which errors they let escape. DBSession must be set before a run starts.
 */
#include "counterparty/upgAlterTable.h"

#include <memory>

#include "common/DebugUt.h"
#include "counterparty/AppDBTools.h"
#include "counterparty/RightsSupport.h"
#include "counterparty/SettingDefaults.h"
#include "counterparty/dmUpg_2117_2118.h"
#include "counterparty/dmUpg_2121_2122.h"
#include "counterparty/dmUpg_2125_2126.h"
#include "platform/ora/OraError.h"
#include "platform/win/Clock.h"

namespace {

// The two roots that the shared TRegAccess is switched between. The upgrade counter and its time
// are kept under the first, the settings written by steps under the second.
const char* const kCounterKey = "KELTO";
const char* const kGlobalKey = "GLOBAL";

// Errors of a statement whose effect is already there: a repeated step.
bool AlreadyDone(const EOraError& e) {
  // Only these four codes mean that the effect is already in the database. Another code, such as
  // 942 for a missing table, makes a plain statement raise and ends a script, so adding a code
  // here loosens both ExecuteSql and RunScript.
  switch (e.ErrorCode()) {
    case 955:   // name is already used by an existing object
    case 1408:  // such column list already indexed
    case 1418:  // specified index does not exist (dropping it)
    case 1430:  // column being added already exists
      return true;
    default:
      return false;
  }
}

// The platform's Exception keeps its text in Message(), so that type is tried first and what()
// serves the remaining standard exceptions. The result becomes the last part of ErrorMessage.
std::string MessageOf(const std::exception& e) {
  if (const auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return e.what();
}

// A whole pILOSC gives one row per piece: 3 inserts three rows with Ilosc 1, or Ilosc 0 when
// NAWAGE is 1, and vID keeps the last row's ID. A fractional 0.5 gives one row with Ilosc 0.5. A
// pILOSC of 0 inserts nothing and returns 0, and an unknown pPOZTOWID returns -1. The COMMIT is
// required, because Oracle rolls back an autonomous transaction that returns with open changes and
// raises an error. The lone slash ends the PL/SQL block, whose inner semicolons do not end the
// statement.
const char* const kBarPozZam_InsertSZT = R"(
CREATE OR REPLACE FUNCTION BarPozZam_InsertSZT(pZAMID NUMBER, pPOZTOWID NUMBER, pCECHAOPIS1 NUMBER,
  pCECHAOPIS2 NUMBER, pILOSC FLOAT) RETURN NUMBER IS
  PRAGMA AUTONOMOUS_TRANSACTION;
  vNazwa PozTow.Nazwa%TYPE;
  vDoKuchni PozTow.DoKuchni%TYPE;
  vNaWage PozTow.NAWAGE%TYPE;
  vCena PozTow.CenaSprzedazy%TYPE;
  vWKuchni NUMBER := 0;
  vIlosc NUMBER := 1;
  vID NUMBER := 0;
BEGIN
  BEGIN
    SELECT Nazwa, DoKuchni, NAWAGE, CenaSprzedazy INTO vNazwa, vDoKuchni, vNaWage, vCena
      FROM PozTow WHERE ID = pPOZTOWID;
  EXCEPTION WHEN NO_DATA_FOUND THEN
    RETURN -1;
  END;
  IF vDoKuchni = 1 THEN vWKuchni := 1; END IF;
  IF vNaWage = 1 THEN vIlosc := 0; END IF;
  IF pILOSC = TRUNC(pILOSC) THEN
    FOR i IN 1 .. pILOSC LOOP
      INSERT INTO BARPOZZAM (ID, LP, Aktywna, ZamID, PozTowID, Nazwa, Cecha1, Cecha2, Ilosc, Cena, WKuchni, NAWAGE)
      VALUES (0, 0, 1, pZAMID, pPOZTOWID, vNazwa, pCECHAOPIS1, pCECHAOPIS2, vIlosc, vCena / 100, vWKuchni, vNaWage)
      RETURNING ID INTO vID;
    END LOOP;
  ELSE
    INSERT INTO BARPOZZAM (ID, LP, Aktywna, ZamID, PozTowID, Nazwa, Cecha1, Cecha2, Ilosc, Cena, WKuchni, NAWAGE)
    VALUES (0, 0, 1, pZAMID, pPOZTOWID, vNazwa, pCECHAOPIS1, pCECHAOPIS2, pILOSC, vCena / 100, vWKuchni, vNaWage)
    RETURNING ID INTO vID;
  END IF;
  COMMIT;
  BarZam_ObliczKwote(pZAMID);
  RETURN vID;
END;
/
)";

// The amount is stored twice, as Kwota and as DoWykorzystania, so a new row starts with the two
// equal. RETURNING hands back the key the row really got rather than the 0 passed in, provided an
// insert trigger replaces it. Being autonomous, the row stays even when the caller rolls back.
const char* const kDodajKuponRabatowy = R"(
CREATE OR REPLACE FUNCTION DodajKuponRabatowy(aKod VARCHAR2, aKwota NUMBER) RETURN NUMBER IS
  PRAGMA AUTONOMOUS_TRANSACTION;
  vID NUMBER;
BEGIN
  INSERT INTO KuponyRabatowe (KuponyRabatoweID, Kod, DataDodania, Kwota, DoWykorzystania)
  VALUES (0, aKod, SYSDATE, aKwota, aKwota)
  RETURNING KuponyRabatoweID INTO vID;
  COMMIT;
  RETURN vID;
END;
/
)";

// The columns come before the indexes because each index starts with StanObcy. Oracle commits each
// ALTER and CREATE by itself, so an interrupted script leaves a partial result: if it stopped
// after three ALTERs, the next run meets error 1430 three times, skips those statements and goes
// on with the fourth.
const char* const kDodajStanObcy = R"(
ALTER TABLE NaglDokRozch ADD StanObcy number(2);
ALTER TABLE NaglTr ADD StanObcy number(2);
ALTER TABLE NaglDokPrzych ADD StanObcy number(2);
ALTER TABLE NaglDokPrzychS ADD StanObcy number(2);
ALTER TABLE NaglDokKasa ADD StanObcy number(2);
ALTER TABLE NaglKorPrzych ADD StanObcy number(2);
CREATE INDEX IDX_NDR_Status ON NaglDokRozch (StanObcy, Data);
CREATE INDEX IDX_NT_Status ON NaglTr (StanObcy);
CREATE INDEX IDX_NDP_Status ON NaglDokPrzych (StanObcy, Data);
CREATE INDEX IDX_NDPS_Status ON NaglDokPrzychS (StanObcy, DataWyst);
CREATE INDEX IDX_NDK_Status ON NaglDokKasa (StanObcy, Data);
CREATE INDEX IDX_NDPK_Status ON NaglKorPrzych (StanObcy, Data);
COMMIT;
)";

}  // namespace

// The pieces are joined by the compiler, so each source line but the last must end with the "|"
// separator or two entries run together. Step 34 turns each "|" into a line break before storing
// the list. A change here reaches only databases whose counter is still below 34; for the others a
// new step has to write the list again.
const char* const TupgAlterTable::CountryList =
    "AF;Afganistan|AL;Albania|DZ;Algieria|AD;Andora|AO;Angola|AI;Anguilla|AG;Antigua i Barbuda|"
    "SA;Arabia Saudyjska|AR;Argentyna|AM;Armenia|AW;Aruba|AU;Australia|AT;Austria|AZ;Azerbejdżan|"
    "BS;Bahamy|BH;Bahrajn|BD;Bangladesz|BB;Barbados|BE;Belgia|BZ;Belize|BJ;Benin|BM;Bermudy|BT;Bhutan|"
    "BY;Białoruś|BO;Boliwia|BA;Bośnia i Hercegowina|BW;Botswana|BR;Brazylia|BG;Bułgaria|BF;Burkina Faso|"
    "BI;Burundi|XC;Ceuta|CL;Chile|CN;Chiny|CW;Curaçao|HR;Chorwacja|CY;Cypr|TD;Czad|ME;Czarnogóra|"
    "DK;Dania|DM;Dominika|DO;Dominikana|DJ;Dżibuti|EG;Egipt|EC;Ekwador|ER;Erytrea|EE;Estonia|ET;Etiopia|"
    "FK;Falklandy|PH;Filipiny|FI;Finlandia|FR;Francja|GA;Gabon|GM;Gambia|GH;Ghana|GI;Gibraltar|EL;Grecja|"
    "GD;Grenada|GL;Grenlandia|GE;Gruzja|GU;Guam|GY;Gujana|GT;Gwatemala|GN;Gwinea|HT;Haiti|ES;Hiszpania|"
    "HN;Honduras|HK;Hongkong|IN;Indie|ID;Indonezja|IQ;Irak|IR;Iran|IE;Irlandia|IS;Islandia|ILIzrael|"
    "JM;Jamajka|JP;Japonia|YE;Jemen|JO;Jordania|KY;Kajmany|KH;Kambodża|CM;Kamerun|CA;Kanada|QA;Katar|"
    "KZ;Kazachstan|KE;Kenia|KG;Kirgistan|KI;Kiribati|CO;Kolumbia|KM;Komory|CG;Kongo|"
    "CD;Kongo, Republika Demokratyczna|KP;Korea Północna|XK;Kosowo|CR;Kostaryka|CU;Kuba|KW;Kuwejt|"
    "LA;Laos|LS;Lesotho|LB;Liban|LR;Liberia|LY;Libia|LI;Liechtenstein|LT;Litwa|LU;Luksemburg|LV;Łotwa|"
    "MK;Macedonia Północna|MG;Madagaskar|YT;Majotta|MO;Makau|MW;Malawi|MV;Malediwy|MY;Malezja|ML;Mali|"
    "MT;Malta|MA;Maroko|MR;Mauretania|MU;Mauritius|MX;Meksyk|XL;Melilla|FM;Mikronezja|MD;Mołdawia|"
    "MN;Mongolia|NP;Nepal|NL;Niderlandy|DE;Niemcy|NE;Niger|NG;Nigeria|NI;Nikaragua|NU;Niue|NF;Norfolk|"
    "NO;Norwegia|NC;Nowa Kaledonia|NZ;Nowa Zelandia|OM;Oman|PK;Pakistan|PA;Panama|PY;Paragwaj|PE;Peru|"
    "PF;Polinezja Francuska|PL;Polska|PT;Portugalia|CZ;Republika Czeska|KR;Republika Korei|"
    "ZA;Republika Południowej Afryki|CF;Republika Środkowoafrykańska|RU;Rosja|RW;Rwanda|"
    "EH;Sahara Zachodnia|RO;Rumunia|SV;Salwador|WS;Samoa|AS;Samoa Amerykańskie|XS;Serbia|SG;Singapur|"
    "SZ;Suazi|SK;Słowacja|SI;Słowenia|US;Stany Zjednoczone Ameryki|SD;Sudan|SS;Sudan Południowy|SY;Syria|"
    "CH;Szwajcaria|SE;Szwecja|SH;Święta Helena|TJ;Tadżykistan|TH;Tajlandia|TW;Tajwan|TZ;Tanzania|TG;Togo|"
    "TK;Tokelau|TN;Tunezja|TR;Turcja|TM;Turkmenistan|UA;Ukraina|UY;Urugwaj|UZ;Uzbekistan|"
    "WF;Wallis i Futuna|VA;Watykan|VE;Wenezuela|HU;Węgry|GB;Wielka Brytania|VN;Wietnam|IT;Włochy|"
    "CV;Wyspy Zielonego Przylądka|ZW;Zimbabwe|AE;Zjednoczone Emiraty Arabskie|XX:Inne";

namespace {

using Kind = UpgradeAction::Kind;

// The column must be the name that exists after sql has run, because its absence is what triggers
// the statement. For a rename that is the new name: with RabatNazwa present, the rename of Nazwa
// is not attempted.
UpgradeAction AddColumn(const char* table, const char* column, const char* sql) {
  return {.kind = Kind::AddColumn, .table = table, .column = column, .sql = sql};
}
// For statements that must succeed or already be in effect; an error outside the AlreadyDone codes
// stops the run at this step.
UpgradeAction Sql(const char* sql) { return {.kind = Kind::Sql, .sql = sql}; }
// For statements that may fail for reasons the step accepts, such as dropping a constraint the
// database does not have. The failure leaves no trace and the step still counts as applied.
UpgradeAction QuietSql(const char* sql) { return {.kind = Kind::QuietSql, .sql = sql}; }
UpgradeAction Script(UpgradeScript script) { return {.kind = Kind::Script, .script = script}; }
UpgradeAction Right(Kind kind, int32_t group, int32_t bits) { return {.kind = kind, .group = group, .bits = bits}; }
UpgradeAction Settings(std::vector<SettingDefault> settings, SettingWrite mode) {
  return {.kind = Kind::Settings, .settings = std::move(settings), .mode = mode};
}
// Puts a guard on an action that is already built. The guard is looked up when the action's turn
// comes, so it sees what earlier actions changed. In step 22 a database without PRODID skips the
// MODIFY, and the counter still moves to 22.
UpgradeAction When(const char* table, const char* column, UpgradeAction action) {
  action.whenTable = table;
  action.whenColumn = column;
  return action;
}
// Columns of one table added by "ALTER TABLE <table> ADD <column> <definition>".
std::vector<UpgradeAction> AddColumns(const char* table,
                                      std::initializer_list<std::pair<const char*, const char*>> columns) {
  // One action per column rather than one ALTER for all of them, so a repeated step adds just the
  // columns still absent. For RemNagl the pair PrzychDokID and NUMBER(10) becomes "ALTER TABLE
  // RemNagl ADD PrzychDokID NUMBER(10)".
  std::vector<UpgradeAction> actions;
  for (const auto& [column, definition] : columns) {
    UpgradeAction a = AddColumn(table, column, "");
    a.sql = std::string("ALTER TABLE ") + table + " ADD " + column + " " + definition;
    actions.push_back(std::move(a));
  }
  return actions;
}
// Order is kept, with the actions of a ahead of those of b. In step 42 the columns are therefore
// added before the right is taken away.
std::vector<UpgradeAction> Join(std::vector<UpgradeAction> a, const std::vector<UpgradeAction>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Shared by steps 12 and 21. Both guard it twice: Nazwa must exist and RabatNazwa must not, so the
// rename cannot collide with an existing column.
const char* const kRabatNazwaRename = "ALTER TABLE Rabaty RENAME COLUMN Nazwa TO RabatNazwa";

}  // namespace

const std::vector<SettingDefault>& GlobalDefaults() {
  // The type of each value is spelled out, as in int32_t{0}, false or std::string(), because the
  // entries hold values of different types and the literal decides which one is stored. Step 39
  // writes them with WhenMissing, so a value a station has already set is kept.
  static const std::vector<SettingDefault> values = {
      {"DoCentrali", "StacjaID", int32_t{0}},
      {"DoCentrali", "CentralaURL", std::string()},
      {"TarvConnect", "CallbackUrl", std::string()},
      {"KeltoWebService\\Discount", "DiscountUrl", std::string()},
      {"KeltoWebService\\Discount", "DiscountListenerPort", int32_t{0}},
      {"TorbiskLoyalty", "ApiKey", std::string()},
      {"KeltoWebService\\Pelv", "PelvActive", false},
      {"KeltoWebService\\Pelv", "PelvUrl", std::string("127.0.0.1")},
      {"KeltoWebService\\Pelv", "PelvListenerPort", int32_t{9002}},
      {"BO", "LicznikKM", false},
      {"KeltoWebService\\MAILAPI", "MailApiURL", std::string()},
      {"KeltoWebService\\MAILAPI", "MailApiKey", std::string()},
      {"VOSKARIN", "LastSentTankArchId", int32_t{0}},
      {"VOSKARIN", "LastPZId", int32_t{0}},
      {"VOSKARIN", "NotificationEmailAddress", std::string()},
      {"VOSKARIN", "TankArchJob", false},
      {"VOSKARIN", "PZJob", false},
      {"Ajent", "Nazwa", std::string()},
  };
  return values;
}

const std::vector<UpgradeStep>& UpgradeSteps() {
  // The runner relies on ascending numbers, since it stops at the first step above its limit. A
  // step that has been applied is not looked at again, so a later change to its actions does not
  // reach databases past that number; add a new step and raise kAlterDBMaxVer with it, or
  // AlterTables stops short of it. Actions run in the order written, which matters in step 52,
  // where the index needs the table created before it. Settings marked Overwrite replace the
  // station's value again when their step is repeated.
  static const std::vector<UpgradeStep> steps = {
      {1, {AddColumn("kodkreskowy", "KOD_EMB", "alter table kodkreskowy add KOD_EMB varchar(32)")}},
      {2,
       {AddColumn("SPRZ_POZYCJE", "HalaNR", "alter table SPRZ_POZYCJE add HalaNR NUMBER(11)"),
        AddColumn("NaglTr", "HalaNR", "alter table NaglTr add HalaNR NUMBER(2)")}},
      {3, {AddColumn("NaglTR", "Status", "alter table NaglTR add Status NUMBER(8) default 0")}},
      {4,
       {QuietSql("create index idxTANK_TRLOGDATA_MODSTAN on TANK_TRLOG ( DATA_MODSTAN )"),
        QuietSql("create index idx_RejestryNameParent on Rejestr ( name,ParentKEyID )"),
        QuietSql("create index idx_RejestryParentNameKey on Rejestr ( ParentKeyID,name,KEYTYPE )")}},
      {5, {QuietSql("alter table Tank_TR MODIFY WYDRUKPARAG VARCHAR(1024)")}},
      {6, {QuietSql("ALTER TABLE POZTOW Modify ( NAWAGE NUMBER (10) DEFAULT 0 )")}},
      {7,
       {QuietSql("ALTER TABLE UZYTKOWNIK Modify ( HASLO VARCHAR2 (100) )"),
        QuietSql("ALTER TABLE POZTOW DROP CONSTRAINT CHK_POZTOWNAWAGE"), UpgradeAction{.kind = Kind::BarCodeKey}}},
      {8, {QuietSql("ALTER TABLE BARPOZZAM Modify ( NAWAGE NUMBER (10) DEFAULT 0 )")}},
      {9,
       {AddColumn("Rabaty", "Opcje", "ALTER TABLE Rabaty ADD Opcje NUMBER (10)"),
        AddColumn("Rabaty", "RabatNazwa", "ALTER TABLE Rabaty ADD RabatNazwa VARCHAR2 (200)")}},
      {10, {Script(UpgradeScript::BarPozZam_InsertSZT)}},
      {11, {Script(UpgradeScript::DodajKuponRabatowy)}},
      {12, {When("Rabaty", "Nazwa", AddColumn("Rabaty", "RabatNazwa", kRabatNazwaRename))}},
      {13,
       {AddColumn("KUPONYRABATOWE", "RecID", "ALTER TABLE KUPONYRABATOWE ADD RecID NUMBER(10)"),
        AddColumn("KUPONYRABATOWE", "TableID", "ALTER TABLE KUPONYRABATOWE ADD TableID NUMBER(10)")}},
      {14,
       {AddColumn("DispState", "OwnerID", "ALTER TABLE DispState ADD OwnerID NUMBER(9) default 0"),
        AddColumn("DispState", "SubState", "ALTER TABLE DispState ADD SubState NUMBER(9) default 0")}},
      {15, {AddColumn("Aktor", "PoziomUprawnien", "ALTER TABLE Aktor ADD PoziomUprawnien NUMBER (10)")}},
      {16, {Script(UpgradeScript::DodajStanObcy)}},
      {17,
       {QuietSql("CREATE INDEX idxTANK_MONEYARCH1 ON TANK_MONEYARCH (DATA,MONEY_WALUTAID,OPERACJA)"),
        QuietSql("CREATE INDEX idxTANK_MONEYARCH2 ON TANK_MONEYARCH (OPERACJA,TANKTRID)")}},
      {18, AddColumns("DodKontrah", {{"KontrahentID", "NUMBER(10)"},
                                     {"Opcje", "NUMBER(10)"},
                                     {"Data", "Date DEFAULT SysDate"},
                                     {"UzytkownikID", "NUMBER(10)"},
                                     {"UzytkownikNazwa", "VARCHAR2 (100)"},
                                     {"Stanowisko", "VARCHAR2 (50)"},
                                     {"Aplikacja", "VARCHAR2 (20)"}})},
      {19, {AddColumn("DodKontrah", "Wartosc", "ALTER TABLE DodKontrah ADD Wartosc NUMBER(10)")}},
      {20, {AddColumn("OperLog", "Dane", "ALTER TABLE OPERLOG ADD DANE VARCHAR2(2000)")}},
      // With both columns the drop of Nazwa was written to run only when
      // Nazwa is missing, so it never runs and both stay: what is left is the
      // rename of step 12.
      {21, {When("Rabaty", "Nazwa", AddColumn("Rabaty", "RabatNazwa", kRabatNazwaRename))}},
      {22,
       {When("ODCZYTYZBIORNIKISONDY", "PRODID", Sql("alter table ODCZYTYZBIORNIKISONDY MODIFY PRODID NUMBER(9,0)"))}},
      {23,
       {AddColumn("RemStanPoliczony", "Strefa", "ALTER TABLE RemStanPoliczony ADD Strefa VARCHAR2(100)"),
        AddColumn("RemPlikPoz", "EAN", "ALTER TABLE RemPlikPoz ADD EAN VARCHAR2(20)")}},
      // Correlated subqueries without an alias on the updated table: a form
      // every database the station runs on accepts.
      {24,
       {Sql("UPDATE NaglTr SET PlatnikID = (SELECT NVL(K.PlatnikID, 0) FROM Kontrahent K WHERE K.ID = "
            "NaglTr.KontrahID), NIP = (SELECT NVL(P.NIP, K.NIP) FROM Kontrahent K LEFT JOIN Kontrahent P ON P.ID = "
            "K.PlatnikID WHERE K.ID = NaglTr.KontrahID) WHERE KontrahID > 0")}},
      // The scripts of 25, 32 and 37 were skipped once their table existed,
      // which left a step ended half-way without its indexes, sequence and
      // trigger for good: they run whole, and what is there is skipped.
      {25, {Script(UpgradeScript::AnalitykaPozTow)}},
      {26, AddColumns("RemNagl", {{"PrzychDokID", "NUMBER(10)"}, {"RozchDokID", "NUMBER(10)"}})},
      {27,
       {AddColumn("tank_eftpostr", "FLOTA_TICKETTRNUMBER",
                  "ALTER TABLE tank_eftpostr ADD FLOTA_TICKETTRNUMBER VARCHAR(255)")}},
      {28, AddColumns("tank_eftpostr", {{"FLOTA_CENA", "NUMBER(10,4)"},
                                        {"FLOTA_LICZNIKKM", "VARCHAR(64)"},
                                        {"FLOTA_NRREJESTRACYJNY", "VARCHAR(64)"}})},
      {29, {AddColumn("tank_eftpostr", "FLOTA_POZTOWID", "ALTER TABLE tank_eftpostr ADD FLOTA_POZTOWID NUMBER(9,0)")}},
      {30, {AddColumn("Tankowania", "POZTRSPRZID", "ALTER TABLE Tankowania ADD POZTRSPRZID INTEGER DEFAULT 0")}},
      {31,
       {AddColumn("DispState", "KIDOstatnieTankowanie",
                  "alter table DispState add KIDOstatnieTankowanie number(10) default 0")}},
      {32, {Script(UpgradeScript::FPLOperacje)}},
      {33,
       {AddColumn("tank_eftpostr", "LITRYTRANSAKCJI",
                  "ALTER TABLE tank_eftpostr ADD LITRYTRANSAKCJI NUMBER(10,4) default 0")}},
      {34,
       {UpgradeAction{.kind = Kind::DeleteSetting, .settings = {{"Kontrahenci", "KodyKrajowUE", std::string()}}},
        Settings({{"Kontrahenci", "KodyKrajow", ReplaceAll(TupgAlterTable::CountryList, "|", "\r\n")}},
                 SettingWrite::Overwrite)}},
      {35, {AddColumn("DISPDESC", "SERIALNUMBER", "ALTER TABLE DISPDESC ADD(SERIALNUMBER VARCHAR2(255))")}},
      {36, AddColumns("SPRZ_POZYCJE", {{"CECHA1", "NUMBER(10) DEFAULT 0"},
                                       {"CECHA2", "NUMBER(10) DEFAULT 0"},
                                       {"NAWAGE", "NUMBER(10) DEFAULT 0"},
                                       {"DOKUCHNI", "NUMBER(1) DEFAULT 0"},
                                       {"CENTRALAID", "INTEGER DEFAULT 0"},
                                       {"OPCJE", "NUMBER(10) DEFAULT 0"},
                                       {"CENAKARTOTEKA", "NUMBER(14,4) DEFAULT 0"},
                                       {"CENADYSTRYBUTOR", "NUMBER(14,4) DEFAULT 0"},
                                       {"CENAKARTOTEKAEURO", "NUMBER(14,4) DEFAULT 0"}})},
      {37, {Script(UpgradeScript::TankowaniaHistoriaLowLevel)}},
      {38, {Right(Kind::AddRight, 27, 0x2000)}},
      {39, {Settings(GlobalDefaults(), SettingWrite::WhenMissing)}},
      {40, {Settings({{"TorbiskLoyalty", "LoyaltyCardForm", false}}, SettingWrite::Overwrite)}},
      {41, {Right(Kind::AddRight, 38, 32)}},
      {42, Join(AddColumns("ANALITYKAPOZTOW", {{"CENAZAKUPNETTO", "NUMBER(14,4) DEFAULT 0"},
                                              {"CENASPRZBRUTTO", "NUMBER(14,4) DEFAULT 0"},
                                              {"VATPROCENT", "NUMBER(10,4) DEFAULT 0"},
                                              {"MARZA", "NUMBER(10,4) DEFAULT 0"}}),
                {Right(Kind::RemoveRight, 12, 1024)})},
      {43,
       {Sql("alter table PayTermTrDCC modify (Text1 varchar2(350), Text2 varchar2(350), MarkUpText varchar2(350), "
            "MarkUpInfo varchar2(350))")}},
      {44, {Script(UpgradeScript::OptimizeTriggers)}},
      {45, {Right(Kind::AddRight, 0, 0x10000000)}},
      {46, {AddColumn("JOURNALENTRYLINE", "NIP", "ALTER TABLE JOURNALENTRYLINE ADD NIP VARCHAR2(50)")}},
      {47, Join(AddColumns("JOURNALENTRY", {{"SAPJDTNUM", "NUMBER(10)"}, {"SETTLEDUPDATE", "DATE"}}),
                AddColumns("JOURNALENTRYLINE", {{"SAPLINEID", "NUMBER(10)"}}))},
      {48, AddColumns("JOURNALENTRY", {{"AuxiliaryJournal", "varchar2(200)"}, {"SapDocType", "varchar2(200)"}})},
      {49, {Sql("alter table JournalEntryLine modify (debit number(14,4), credit number (14,4))")}},
      {50, {AddColumn("JOURNALENTRY", "ExternalId", "ALTER TABLE JOURNALENTRY ADD ExternalId varchar2(36)")}},
      {51, {Sql("CREATE OR REPLACE IDENTITY TRIGGER TRIG_POZMAGSID_BINS ON PozMagS (PozMagSID) FROM seq_PozMagS")}},
      {52,
       {Sql("CREATE TABLE JOURNALENTRYFP (Id NUMBER(10) PRIMARY KEY NOT NULL, DocId NUMBER(10), DocType NUMBER(5), "
            "SapJdtNum NUMBER(10), ExportDate DATE)"),
        Sql("CREATE SEQUENCE seq_JournalEntryFP START WITH 1 INCREMENT BY 1 NOMINVALUE MAXVALUE "
            "9999999999999999999999999999 NOCYCLE NOORDER CACHE 20"),
        Sql("CREATE OR REPLACE IDENTITY TRIGGER trig_JournalEntryFP_bins ON JOURNALENTRYFP (ID) FROM "
            "seq_JournalEntryFP"),
        Sql("CREATE INDEX IDX_JEFP_DocId ON JOURNALENTRYFP (DocID)")}},
      {53, {Sql("create index JE_DocIdDocEntryType ON JournalEntry (DocId,DocType,EntryType)")}},
      {54, Join({Settings({{"Dokumenty\\Wydruki", "EtykietyCena30dni", false}}, SettingWrite::Overwrite)},
                AddColumns("PRINTLABELS", {{"PRICE30DAYS", "NUMBER(10)"}, {"REGULARPRICE", "NUMBER(10)"}}))},
      {55,
       {Settings(
           {
               {"Dokumenty", "KWBlokadaUjemnegoSalda", false},
               {"Sprzedaz", "RaportyKasoweFastReport", false},
               {"Dokumenty", "PNZerowaCenaZakupu", true},
           },
           SettingWrite::WhenMissing)}},
      {56,
       {Settings({{"Dokumenty", "BlokujZbiorniki", false}}, SettingWrite::WhenMissing),
        AddColumn("ZBIORNIK", "BlokujDostawe", "ALTER TABLE ZBIORNIK ADD BlokujDostawe NUMBER(1) DEFAULT 0")}},
      {57, {Settings({{"Pelv", "TorbiskSondy", false}}, SettingWrite::WhenMissing)}},
      {58, {Settings({{"Dokumenty\\KWKP", "KPKWDrukujAjenta", std::string()}}, SettingWrite::WhenMissing)}},
      {59,
       {Settings(
           {
               {"KSEF", "ExportStartDate", SettingDate{EncodeDate(2026, 2, 1)}},
               {"KSEF", "KSEFExportOn", false},
               {"KSEF", "KSEFExportShiftMinutes", int32_t{60}},
               {"KSEF", "KSEFUrl", std::string(kKsefHubUrl)},
               {"KSEF", "SellerName", std::string()},
               {"KSEF", "SellerNIP", std::string()},
               {"KSEF", "SellerAddress1", std::string()},
               {"KSEF", "SellerAddress2", std::string()},
               {"KSEF", "BankAccount", std::string()},
               {"KSEF", "BDO", std::string()},
               {"KSEF", "Regon", std::string()},
               {"KSEF", "OnOff", false},
               {"KSEF", "KeltoKSEFHubEnabled", true},
           },
           SettingWrite::WhenMissing)}},
  };
  return steps;
}

// The components are owned by this module and go away with it. No session is attached here because
// DBSession is still null; Bind does that later.
TupgAlterTable::TupgAlterTable(TComponent* owner) : TDataModule(owner) {
  SetName("upgAlterTable");
  OraTable = new TOraTable(this);
  OraTable->SetName("OraTable");
  OraTable->ReadOnly = true;
  OraSQL = new TOraSQL(this);
  OraSQL->SetName("OraSQL");
  // Oracle commits DDL by itself but not the UPDATE of step 24. Committing each statement keeps
  // the counter from moving past a change that is still open.
  OraSQL->AutoCommit = true;
  oqIndex = new TOraQuery(this);
  oqIndex->SetName("oqIndex");
  oqIndex->SQL = "select count(*) as ilosc from user_indexes where index_name = :index_name";
  // Builds one script component owned by the module. The text is only stored here, and nothing
  // runs until a step asks for the script.
  auto script = [this](const char* name, const char* sql) {
    auto* s = new TOraScript(this);
    s->SetName(name);
    s->SQL = sql;
    return s;
  };
  osBarPozZam_InsertSZT = script("osBarPozZam_InsertSZT", kBarPozZam_InsertSZT);
  osDodajKuponRabatowy = script("osDodajKuponRabatowy", kDodajKuponRabatowy);
  osDodajStanObcy = script("osDodajStanObcy", kDodajStanObcy);
}

// Copies the current DBSession to the components. AlterTablesUpTo, Alter and ExecuteSql call it
// each time, so the public methods also work outside a run and follow a session that was exchanged
// meanwhile.
void TupgAlterTable::Bind() {
  OraTable->Session = DBSession;
  OraSQL->Session = DBSession;
  oqIndex->Session = DBSession;
  for (TOraScript* s : {osBarPozZam_InsertSZT, osDodajKuponRabatowy, osDodajStanObcy}) s->Session = DBSession;
}

// With the counter at 57 and lastStep 59, steps 1 to 57 are skipped, then 58 runs and is recorded,
// then 59. If 59 raises, AlterDBVer stays at 58 and the next run begins with 59. Nothing of the
// failed step is undone, which is why its actions have to bear repetition.
bool TupgAlterTable::AlterTablesUpTo(int32_t lastStep) {
  ErrorMessage.clear();
  Bind();
  auto reg = std::make_unique<TRegAccess>();
  reg->SetDBSession(DBSession);
  int32_t level = 0;
  try {
    reg->SetDefaultPath(kCounterKey, false);
    // The fallback of 0 lies below the first step, so a database without a counter gets the whole
    // list.
    level = reg->ReadInteger("", "AlterDBVer", 0);
    for (const UpgradeStep& step : UpgradeSteps()) {
      if (step.number <= level) continue;
      // Leaving the loop here is right only because the list ascends; a lower number placed after
      // a higher one could be missed.
      if (step.number > lastStep) break;
      for (const UpgradeAction& action : step.actions) RunAction(action, *reg);
      // An action that touched settings has left the path on the other root. Without this switch
      // the counter would be written there, and the next run would read the old value and repeat
      // the step.
      reg->SetDefaultPath(kCounterKey, false);
      // The time first: a run ended between the two writes repeats the
      // step and writes both, instead of leaving the time of an older step.
      if (!reg->WriteDateTime("", "AlterDBVerData", Now()) || !reg->WriteInteger("", "AlterDBVer", step.number))
        throw Exception("Cannot write the upgrade counter AlterDBVer");
    }
  } catch (const std::exception& e) {
    // The level shown is the counter as read at the start of the run, not the step that failed. A
    // run that starts at 57 and fails in step 59 reports "Wersja:57", so the stored AlterDBVer is
    // the place to see how far it got.
    ErrorMessage = "Wersja:" + std::to_string(level) + " Maks.Wer:" + std::to_string(kAlterDBMaxVer) +
                   " Opis:" + MessageOf(e);
    return false;
  }
  return true;
}

// Dispatches one action; an exception that leaves it ends the run before the counter moves. A
// guard that does not hold makes the action do nothing, which counts as success.
void TupgAlterTable::RunAction(const UpgradeAction& action, TRegAccess& reg) {
  if (!action.whenTable.empty() && !HasColumn(action.whenTable, action.whenColumn)) return;
  // Settings live under "GLOBAL"; AlterTables switches back to the counter.
  auto global = [&]() -> TRegAccess& {
    reg.SetDefaultPath(kGlobalKey, false);
    return reg;
  };
  // There is no default branch, so a new Kind without a case here would do nothing and its step
  // would still be recorded as applied.
  switch (action.kind) {
    case Kind::AddColumn:
      Alter(action.table, action.column, action.sql);
      break;
    case Kind::Sql:
      ExecuteSql(action.sql);
      break;
    case Kind::QuietSql:
      ExecuteSqlQuiet(action.sql);
      break;
    case Kind::Script:
      RunScript(action.script);
      break;
    case Kind::BarCodeKey:
      UniqueBarCodeIndex();
      break;
    case Kind::AddRight:
    case Kind::RemoveRight:
      ChangeRight(action.group, action.bits, action.kind == Kind::AddRight);
      break;
    case Kind::DeleteSetting:
      // The value is looked up again after the delete, so one that is still there raises instead
      // of passing unnoticed. A setting that was absent from the start passes the same check,
      // which makes the action repeatable.
      for (const SettingDefault& s : action.settings) {
        global().DelValue(s.section, s.name);
        if (reg.ValueExists(s.section, s.name))
          throw Exception("Cannot delete the setting " + reg.DefaultPath + "\\" + s.section + "\\" + s.name);
      }
      break;
    case Kind::Settings:
      WriteSettings(global(), action.settings, action.mode);
      break;
  }
}

// Looks at the columns of the live table before altering it, so the usual repeat sends no ALTER at
// all. The look and the statement are separate, but if another program adds the column in between,
// ExecuteSql ignores the resulting error 1430.
void TupgAlterTable::Alter(const std::string& TableName, const std::string& NewFieldName,
                           const std::string& AlterStatement) {
  Bind();
  bool has = false;
  {
    // The inner block ends the guard's life before the ALTER below, so the table is not held open
    // by OraTable while its definition changes. The guard also covers an exception from Open.
    tarv::ora::CloseOnExit close(OraTable);
    OraTable->Close();
    OraTable->TableName = TableName;
    // No row satisfies this condition, so opening yields the column list without reading data,
    // however large the table is.
    OraTable->FilterSQL = "ROWNUM <= 0";
    OraTable->Open();
    has = OraTable->FindField(NewFieldName) != nullptr;
  }
  if (!has) ExecuteSql(AlterStatement);
}

void TupgAlterTable::ExecuteSql(const std::string& sqlStatement) {
  Bind();
  try {
    OraSQL->SQL = sqlStatement;
    OraSQL->Execute();
  } catch (const EOraError& e) {
    // The bare rethrow keeps the original exception type and code, which reach the run's handler
    // as the cause of the stop.
    if (!AlreadyDone(e)) throw;
  }
}

// Does not call Bind itself, so it depends on the run having bound OraSQL already. An empty
// statement is a no-op.
void TupgAlterTable::ExecuteSqlQuiet(const std::string& sqlStatement) {
  if (sqlStatement.empty()) return;
  try {
    OraSQL->SQL = sqlStatement;
    OraSQL->Execute();
  } catch (const EOraError& e) {
    // Whatever the statement meets, the step goes on; but a step the
    // database could not run (a full disk...) must run again next time.
    if (tarv::ora::IsDatabaseFailure(e.ErrorCode())) throw;
  } catch (const std::exception&) {
  }
}

bool TupgAlterTable::HasColumn(const std::string& table, const std::string& column) {
  return TAppDBTools::CzyIstniejeKolumna(table, column, DBSession);
}

namespace {

// The script a step runs; a script module is made for it in module and
// freed with it after the step.
TOraScript* ScriptOf(TupgAlterTable& upg, UpgradeScript which, ComponentPtr<TComponent>& module) {
  // The class M is deduced from the member pointer, so naming a script such as
  // &TdmUpg_2117_2118::osFPLOperacje also chooses the module to create. That module has no owner
  // and is handed to the caller's pointer before anything else can raise. The returned script
  // belongs to it, so the caller must keep module alive for as long as the script is used.
  auto of = [&]<class M>(TOraScript* M::*member) {
    auto* m = Create<M>(nullptr);
    module.reset(m);
    m->SetSession(upg.DBSession);
    return m->*member;
  };
  // The first three scripts belong to upg and leave module empty; the others come from a module
  // made for this one call.
  switch (which) {
    case UpgradeScript::BarPozZam_InsertSZT: return upg.osBarPozZam_InsertSZT;
    case UpgradeScript::DodajKuponRabatowy: return upg.osDodajKuponRabatowy;
    case UpgradeScript::DodajStanObcy: return upg.osDodajStanObcy;
    case UpgradeScript::AnalitykaPozTow: return of(&TdmUpg_2117_2118::osAnalitykaPozTow);
    case UpgradeScript::FPLOperacje: return of(&TdmUpg_2117_2118::osFPLOperacje);
    case UpgradeScript::TankowaniaHistoriaLowLevel: return of(&TdmUpg_2121_2122::osTankowaniaHistoriaLowLevel);
    case UpgradeScript::OptimizeTriggers: return of(&TdmUpg_2125_2126::osOptimizeTriggers);
  }
  // Reached only for a value outside the enumeration. Raising here spares the callers a null
  // check.
  throw Exception("Unknown upgrade script");
}

}  // namespace

// Uses a temporary object without a session, as only the text is read and nothing is executed. The
// text is returned as a string of its own, so it outlives both temporaries.
std::string UpgradeScriptText(UpgradeScript which) {
  ComponentPtr<TupgAlterTable> upg(Create<TupgAlterTable>(nullptr));
  ComponentPtr<TComponent> module;
  return ScriptOf(*upg, which, module)->SQL.Text();
}

void TupgAlterTable::RunScript(UpgradeScript which) {
  // Declared before the detach guard on purpose: locals are destroyed in reverse order, so the
  // handler is removed while the script still exists.
  ComponentPtr<TComponent> module;
  TOraScript* script = ScriptOf(*this, which, module);
  // A repeated step meets what its first run made; the rest must still run.
  script->OnError = [](TOraScript*, const Exception& e, const std::string&, TErrorAction& action) {
    const auto* ora = dynamic_cast<const EOraError*>(&e);
    // A script that meets 955 on its CREATE TABLE goes on to the indexes behind it, while 942 ends
    // it at that statement. An exception that is not an EOraError gives a null cast and also
    // fails.
    action = ora && AlreadyDone(*ora) ? eaContinue : eaFail;
  };
  struct Detach {
    TOraScript* script;
    // The module's own scripts outlive this call, so the handler is cleared on normal exit and on
    // an exception alike.
    ~Detach() { script->OnError = nullptr; }
  } detach{script};
  try {
    script->Execute();
  } catch (const EOraError& e) {
    // The step counts as done whatever else the script met, unless the
    // database could not run it.
    if (tarv::ora::IsDatabaseFailure(e.ErrorCode())) throw;
  } catch (const std::exception&) {
  }
}

// Users are handled before actors. If the first call raises, the second is not made and the step
// stays pending, so the next run does both again. In step 38 the call is group 27 with bits 0x2000
// and add true; in step 42 it is group 12 with bits 1024 and add false.
void TupgAlterTable::ChangeRight(int32_t group, int32_t bits, bool add) {
  ComponentPtr<TRightsSupport> rights(Create<TRightsSupport>(nullptr));
  rights->SetSession(DBSession);
  if (add) {
    rights->AddRightToAllUsers(group, bits);
    rights->AddRightToAllActors(group, bits);
  } else {
    rights->RemoveRightFromAllUsers(group, bits);
    rights->RemoveRightFromAllActors(group, bits);
  }
}

// The bar-code key becomes unique on (TABLEID, KODKRESK). Dropping the old
// index before the new one is known to build could leave the table without
// any, so the new key is tried under another name first; the old index goes
// only when it builds.
void TupgAlterTable::UniqueBarCodeIndex() {
  // Written in capitals because Oracle stores unquoted names that way and the lookup below
  // compares them exactly.
  const std::string trial = "IDX_KODKRESKOWYKODKRESK_NEW";
  // Clears a trial index left by an earlier interrupted run, whose name would block the CREATE
  // that follows. On a first run there is nothing to drop and the error is ignored.
  ExecuteSqlQuiet("DROP INDEX " + trial);
  // Fails when two rows share both TABLEID and KODKRESK; the same code under two different TABLEID
  // values is accepted. The quiet call hides that failure, so the outcome has to be read from the
  // catalogue afterwards.
  ExecuteSqlQuiet("CREATE UNIQUE INDEX " + trial + " ON KODKRESKOWY (TABLEID, KODKRESK) TABLESPACE USERS");
  // Uniqueness is part of the question because a plain index may already carry the wanted name,
  // and a lookup by name alone would take it for the new key.
  auto exists = [this](const std::string& name, const char* uniqueness) {
    auto q = CreateOwnerless<TOraQuery>();
    q->Session = DBSession;
    q->SQL = "select count(*) as ilosc from user_indexes where index_name = :index_name and uniqueness = :u";
    q->ParamByName("index_name")->SetAsString(name);
    q->ParamByName("u")->SetAsString(uniqueness);
    q->Open();
    return q->FieldByName("ilosc")->AsInteger() > 0;
  };
  // Returning without an exception lets step 7 count as applied. The key is therefore not tried
  // again by later runs, even after the duplicate rows are gone, and the log entry is the only
  // sign of it.
  if (!exists(trial, "UNIQUE")) {
    WriteLog(kUpgradeLog,
             "Unique index IDX_KODKRESKOWYKODKRESK (TABLEID, KODKRESK) cannot be made; the old index stays", 21);
    return;
  }
  ExecuteSqlQuiet("DROP INDEX IDX_KODKRESKOWYKODKRESK");
  ExecuteSqlQuiet("CREATE UNIQUE INDEX IDX_KODKRESKOWYKODKRESK ON KODKRESKOWY (TABLEID, KODKRESK) TABLESPACE USERS");
  if (exists("IDX_KODKRESKOWYKODKRESK", "UNIQUE")) {
    ExecuteSqlQuiet("DROP INDEX " + trial);
  } else {
    // The trial index is deliberately not dropped on this path, since it is the one that enforces
    // uniqueness when no unique index exists under the final name.
    WriteLog(kUpgradeLog, "Unique index IDX_KODKRESKOWYKODKRESK was not made; " + trial + " keeps the key", 21);
  }
}

