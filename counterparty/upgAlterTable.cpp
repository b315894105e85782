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

const char* const kCounterKey = "KELTO";
const char* const kGlobalKey = "GLOBAL";

// Errors of a statement whose effect is already there: a repeated step.
bool AlreadyDone(const EOraError& e) {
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

std::string MessageOf(const std::exception& e) {
  if (const auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return e.what();
}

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

TupgAlterTable::TupgAlterTable(TComponent* owner) : TDataModule(owner) {
  SetName("upgAlterTable");
  OraTable = new TOraTable(this);
  OraTable->SetName("OraTable");
  OraTable->ReadOnly = true;
  OraSQL = new TOraSQL(this);
  OraSQL->SetName("OraSQL");
  OraSQL->AutoCommit = true;
  oqIndex = new TOraQuery(this);
  oqIndex->SetName("oqIndex");
  oqIndex->SQL = "select count(*) as ilosc from user_indexes where index_name = :index_name";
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

void TupgAlterTable::Bind() {
  OraTable->Session = DBSession;
  OraSQL->Session = DBSession;
  oqIndex->Session = DBSession;
  for (TOraScript* s : {osBarPozZam_InsertSZT, osDodajKuponRabatowy, osDodajStanObcy}) s->Session = DBSession;
}

bool TupgAlterTable::AlterTables() {
  ErrorMessage.clear();
  Bind();
  auto reg = std::make_unique<TRegAccess>();
  reg->SetDBSession(DBSession);
  reg->SetDefaultPath(kCounterKey, false);
  const int32_t level = reg->ReadInteger("", "AlterDBVer", 0);
  try {
    for (int32_t step = level + 1; step <= kAlterDBMaxVer; ++step) {
      RunStep(step, *reg);
      reg->SetDefaultPath(kCounterKey, false);
      if (!reg->WriteInteger("", "AlterDBVer", step) || !reg->WriteDateTime("", "AlterDBVerData", Now()))
        throw Exception("Cannot write the upgrade counter AlterDBVer");
    }
  } catch (const std::exception& e) {
    ErrorMessage = "Wersja:" + std::to_string(level) + " Maks.Wer:" + std::to_string(kAlterDBMaxVer) +
                   " Opis:" + MessageOf(e);
    return false;
  }
  return true;
}

void TupgAlterTable::Alter(const std::string& TableName, const std::string& NewFieldName,
                           const std::string& AlterStatement) {
  Bind();
  bool has = false;
  {
    tarv::ora::CloseOnExit close(OraTable);
    OraTable->Close();
    OraTable->TableName = TableName;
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
    if (!AlreadyDone(e)) throw;
  }
}

void TupgAlterTable::ExecuteSqlQuiet(const std::string& sqlStatement) {
  if (sqlStatement.empty()) return;
  try {
    OraSQL->SQL = sqlStatement;
    OraSQL->Execute();
  } catch (const std::exception&) {
    // Whatever the server says, the step goes on.
  }
}

bool TupgAlterTable::HasColumn(const std::string& table, const std::string& column) {
  return TAppDBTools::CzyIstniejeKolumna(table, column, DBSession);
}

void TupgAlterTable::RunScript(TOraScript* script) {
  try {
    script->Execute();
  } catch (const std::exception&) {
    // The step counts as done whatever the script managed.
  }
}

void TupgAlterTable::AddRight(int32_t group, int32_t bits) {
  ComponentPtr<TRightsSupport> rights(Create<TRightsSupport>(nullptr));
  rights->SetSession(DBSession);
  rights->AddRightToAllUsers(group, bits);
  rights->AddRightToAllActors(group, bits);
}

void TupgAlterTable::RemoveRight(int32_t group, int32_t bits) {
  ComponentPtr<TRightsSupport> rights(Create<TRightsSupport>(nullptr));
  rights->SetSession(DBSession);
  rights->RemoveRightFromAllUsers(group, bits);
  rights->RemoveRightFromAllActors(group, bits);
}

// The bar-code key becomes unique on (TABLEID, KODKRESK). Dropping the old
// index before the new one is known to build could leave the table without
// any, so the new key is tried under another name first; the old index goes
// only when it builds.
void TupgAlterTable::UniqueBarCodeIndex() {
  const std::string trial = "IDX_KODKRESKOWYKODKRESK_NEW";
  ExecuteSqlQuiet("DROP INDEX " + trial);
  ExecuteSqlQuiet("CREATE UNIQUE INDEX " + trial + " ON KODKRESKOWY (TABLEID, KODKRESK) TABLESPACE USERS");
  auto exists = [this](const std::string& name, const char* uniqueness) {
    auto q = CreateOwnerless<TOraQuery>();
    q->Session = DBSession;
    q->SQL = "select count(*) as ilosc from user_indexes where index_name = :index_name and uniqueness = :u";
    q->ParamByName("index_name")->SetAsString(name);
    q->ParamByName("u")->SetAsString(uniqueness);
    q->Open();
    return q->FieldByName("ilosc")->AsInteger() > 0;
  };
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
    WriteLog(kUpgradeLog, "Unique index IDX_KODKRESKOWYKODKRESK was not made; " + trial + " keeps the key", 21);
  }
}

void TupgAlterTable::WriteGlobalDefaults(TRegAccess& reg) {
  WriteSettings(reg,
                {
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
                },
                SettingWrite::WhenMissing);
}

void TupgAlterTable::RunStep(int32_t step, TRegAccess& reg) {
  // Settings steps write under "GLOBAL"; the caller switches back to the counter.
  auto global = [&]() -> TRegAccess& {
    reg.SetDefaultPath(kGlobalKey, false);
    return reg;
  };
  switch (step) {
    case 1:
      Alter("kodkreskowy", "KOD_EMB", "alter table kodkreskowy add KOD_EMB varchar(32)");
      break;
    case 2:
      Alter("SPRZ_POZYCJE", "HalaNR", "alter table SPRZ_POZYCJE add HalaNR NUMBER(11)");
      Alter("NaglTr", "HalaNR", "alter table NaglTr add HalaNR NUMBER(2)");
      break;
    case 3:
      Alter("NaglTR", "Status", "alter table NaglTR add Status NUMBER(8) default 0");
      break;
    case 4:
      ExecuteSqlQuiet("create index idxTANK_TRLOGDATA_MODSTAN on TANK_TRLOG ( DATA_MODSTAN )");
      ExecuteSqlQuiet("create index idx_RejestryNameParent on Rejestr ( name,ParentKEyID )");
      ExecuteSqlQuiet("create index idx_RejestryParentNameKey on Rejestr ( ParentKeyID,name,KEYTYPE )");
      break;
    case 5:
      ExecuteSqlQuiet("alter table Tank_TR MODIFY WYDRUKPARAG VARCHAR(1024)");
      break;
    case 6:
      ExecuteSqlQuiet("ALTER TABLE POZTOW Modify ( NAWAGE NUMBER (10) DEFAULT 0 )");
      break;
    case 7:
      ExecuteSqlQuiet("ALTER TABLE UZYTKOWNIK Modify ( HASLO VARCHAR2 (100) )");
      ExecuteSqlQuiet("ALTER TABLE POZTOW DROP CONSTRAINT CHK_POZTOWNAWAGE");
      UniqueBarCodeIndex();
      break;
    case 8:
      ExecuteSqlQuiet("ALTER TABLE BARPOZZAM Modify ( NAWAGE NUMBER (10) DEFAULT 0 )");
      break;
    case 9:
      Alter("Rabaty", "Opcje", "ALTER TABLE Rabaty ADD Opcje NUMBER (10)");
      Alter("Rabaty", "RabatNazwa", "ALTER TABLE Rabaty ADD RabatNazwa VARCHAR2 (200)");
      break;
    case 10:
      RunScript(osBarPozZam_InsertSZT);
      break;
    case 11:
      RunScript(osDodajKuponRabatowy);
      break;
    case 12:
      if (HasColumn("Rabaty", "Nazwa"))
        Alter("Rabaty", "RabatNazwa", "ALTER TABLE Rabaty RENAME COLUMN Nazwa TO RabatNazwa");
      break;
    case 13:
      Alter("KUPONYRABATOWE", "RecID", "ALTER TABLE KUPONYRABATOWE ADD RecID NUMBER(10)");
      Alter("KUPONYRABATOWE", "TableID", "ALTER TABLE KUPONYRABATOWE ADD TableID NUMBER(10)");
      break;
    case 14:
      Alter("DispState", "OwnerID", "ALTER TABLE DispState ADD OwnerID NUMBER(9) default 0");
      Alter("DispState", "SubState", "ALTER TABLE DispState ADD SubState NUMBER(9) default 0");
      break;
    case 15:
      Alter("Aktor", "PoziomUprawnien", "ALTER TABLE Aktor ADD PoziomUprawnien NUMBER (10)");
      break;
    case 16:
      RunScript(osDodajStanObcy);
      break;
    case 17:
      ExecuteSqlQuiet("CREATE INDEX idxTANK_MONEYARCH1 ON TANK_MONEYARCH (DATA,MONEY_WALUTAID,OPERACJA)");
      ExecuteSqlQuiet("CREATE INDEX idxTANK_MONEYARCH2 ON TANK_MONEYARCH (OPERACJA,TANKTRID)");
      break;
    case 18:
      Alter("DodKontrah", "KontrahentID", "ALTER TABLE DodKontrah ADD KontrahentID NUMBER(10)");
      Alter("DodKontrah", "Opcje", "ALTER TABLE DodKontrah ADD Opcje NUMBER(10)");
      Alter("DodKontrah", "Data", "ALTER TABLE DodKontrah ADD Data Date DEFAULT SysDate");
      Alter("DodKontrah", "UzytkownikID", "ALTER TABLE DodKontrah ADD UzytkownikID NUMBER(10)");
      Alter("DodKontrah", "UzytkownikNazwa", "ALTER TABLE DodKontrah ADD UzytkownikNazwa VARCHAR2 (100)");
      Alter("DodKontrah", "Stanowisko", "ALTER TABLE DodKontrah ADD Stanowisko VARCHAR2 (50)");
      Alter("DodKontrah", "Aplikacja", "ALTER TABLE DodKontrah ADD Aplikacja VARCHAR2 (20)");
      break;
    case 19:
      Alter("DodKontrah", "Wartosc", "ALTER TABLE DodKontrah ADD Wartosc NUMBER(10)");
      break;
    case 20:
      Alter("OperLog", "Dane", "ALTER TABLE OPERLOG ADD DANE VARCHAR2(2000)");
      break;
    case 21:
      if (HasColumn("Rabaty", "Nazwa")) {
        if (HasColumn("Rabaty", "RabatNazwa"))
          Alter("Rabaty", "Nazwa", "ALTER TABLE Rabaty Drop Column Nazwa");
        else
          Alter("Rabaty", "RabatNazwa", "ALTER TABLE Rabaty RENAME COLUMN Nazwa TO RabatNazwa");
      }
      break;
    case 22:
      if (HasColumn("ODCZYTYZBIORNIKISONDY", "PRODID"))
        ExecuteSql("alter table ODCZYTYZBIORNIKISONDY MODIFY PRODID NUMBER(9,0)");
      break;
    case 23:
      Alter("RemStanPoliczony", "Strefa", "ALTER TABLE RemStanPoliczony ADD Strefa VARCHAR2(100)");
      Alter("RemPlikPoz", "EAN", "ALTER TABLE RemPlikPoz ADD EAN VARCHAR2(20)");
      break;
    case 24:
      ExecuteSql(
          "UPDATE NaglTr AS N SET (PlatnikID, NIP) = (SELECT NVL(K.PlatnikID, 0), NVL(P.NIP, K.NIP) "
          "FROM Kontrahent K LEFT JOIN Kontrahent P ON P.ID = K.PlatnikID WHERE K.ID = N.KontrahID) "
          "WHERE N.KontrahID > 0");
      break;
    case 25:
      if (!HasColumn("AnalitykaPozTow", "ID")) {
        ComponentPtr<TdmUpg_2117_2118> upg(Create<TdmUpg_2117_2118>(nullptr));
        upg->SetSession(DBSession);
        RunScript(upg->osAnalitykaPozTow);
      }
      break;
    case 26:
      Alter("RemNagl", "PrzychDokID", "ALTER TABLE RemNagl ADD PrzychDokID NUMBER(10)");
      Alter("RemNagl", "RozchDokID", "ALTER TABLE RemNagl ADD RozchDokID NUMBER(10)");
      break;
    case 27:
      Alter("tank_eftpostr", "FLOTA_TICKETTRNUMBER", "ALTER TABLE tank_eftpostr ADD FLOTA_TICKETTRNUMBER VARCHAR(255)");
      break;
    case 28:
      Alter("tank_eftpostr", "FLOTA_CENA", "ALTER TABLE tank_eftpostr ADD FLOTA_CENA NUMBER(10,4)");
      Alter("tank_eftpostr", "FLOTA_LICZNIKKM", "ALTER TABLE tank_eftpostr ADD FLOTA_LICZNIKKM VARCHAR(64)");
      Alter("tank_eftpostr", "FLOTA_NRREJESTRACYJNY", "ALTER TABLE tank_eftpostr ADD FLOTA_NRREJESTRACYJNY VARCHAR(64)");
      break;
    case 29:
      Alter("tank_eftpostr", "FLOTA_POZTOWID", "ALTER TABLE tank_eftpostr ADD FLOTA_POZTOWID NUMBER(9,0)");
      break;
    case 30:
      Alter("Tankowania", "POZTRSPRZID", "ALTER TABLE Tankowania ADD POZTRSPRZID INTEGER DEFAULT 0");
      break;
    case 31:
      Alter("DispState", "KIDOstatnieTankowanie",
            "alter table DispState add KIDOstatnieTankowanie number(10) default 0");
      break;
    case 32:
      if (!HasColumn("FPLOperacje", "ID")) {
        ComponentPtr<TdmUpg_2117_2118> upg(Create<TdmUpg_2117_2118>(nullptr));
        upg->SetSession(DBSession);
        RunScript(upg->osFPLOperacje);
      }
      break;
    case 33:
      Alter("tank_eftpostr", "LITRYTRANSAKCJI", "ALTER TABLE tank_eftpostr ADD LITRYTRANSAKCJI NUMBER(10,4) default 0");
      break;
    case 34: {
      TRegAccess& g = global();
      g.DelValue("Kontrahenci", "KodyKrajowUE");
      WriteSettings(g, {{"Kontrahenci", "KodyKrajow", ReplaceAll(CountryList, "|", "\r\n")}},
                    SettingWrite::Overwrite);
      break;
    }
    case 35:
      Alter("DISPDESC", "SERIALNUMBER", "ALTER TABLE DISPDESC ADD(SERIALNUMBER VARCHAR2(255))");
      break;
    case 36:
      for (const auto& [column, definition] : std::initializer_list<std::pair<const char*, const char*>>{
               {"CECHA1", "NUMBER(10) DEFAULT 0"},
               {"CECHA2", "NUMBER(10) DEFAULT 0"},
               {"NAWAGE", "NUMBER(10) DEFAULT 0"},
               {"DOKUCHNI", "NUMBER(1) DEFAULT 0"},
               {"CENTRALAID", "INTEGER DEFAULT 0"},
               {"OPCJE", "NUMBER(10) DEFAULT 0"},
               {"CENAKARTOTEKA", "NUMBER(14,4) DEFAULT 0"},
               {"CENADYSTRYBUTOR", "NUMBER(14,4) DEFAULT 0"},
               {"CENAKARTOTEKAEURO", "NUMBER(14,4) DEFAULT 0"},
           })
        Alter("SPRZ_POZYCJE", column, std::string("ALTER TABLE SPRZ_POZYCJE ADD ") + column + " " + definition);
      break;
    case 37:
      if (!HasColumn("TANKHIST", "IDTANK")) {
        ComponentPtr<TdmUpg_2121_2122> upg(Create<TdmUpg_2121_2122>(nullptr));
        upg->SetSession(DBSession);
        RunScript(upg->osTankowaniaHistoriaLowLevel);
      }
      break;
    case 38:
      AddRight(27, 0x2000);
      break;
    case 39:
      WriteGlobalDefaults(global());
      break;
    case 40:
      WriteSettings(global(), {{"TorbiskLoyalty", "LoyaltyCardForm", false}}, SettingWrite::Overwrite);
      break;
    case 41:
      AddRight(38, 32);
      break;
    case 42:
      Alter("ANALITYKAPOZTOW", "CENAZAKUPNETTO", "ALTER TABLE ANALITYKAPOZTOW ADD CENAZAKUPNETTO NUMBER(14,4) DEFAULT 0");
      Alter("ANALITYKAPOZTOW", "CENASPRZBRUTTO", "ALTER TABLE ANALITYKAPOZTOW ADD CENASPRZBRUTTO NUMBER(14,4) DEFAULT 0");
      Alter("ANALITYKAPOZTOW", "VATPROCENT", "ALTER TABLE ANALITYKAPOZTOW ADD VATPROCENT NUMBER(10,4) DEFAULT 0");
      Alter("ANALITYKAPOZTOW", "MARZA", "ALTER TABLE ANALITYKAPOZTOW ADD MARZA NUMBER(10,4) DEFAULT 0");
      RemoveRight(12, 1024);
      break;
    case 43:
      ExecuteSql(
          "alter table PayTermTrDCC modify (Text1 varchar2(350), Text2 varchar2(350), MarkUpText varchar2(350), "
          "MarkUpInfo varchar2(350))");
      break;
    case 44: {
      ComponentPtr<TdmUpg_2125_2126> upg(Create<TdmUpg_2125_2126>(nullptr));
      upg->SetSession(DBSession);
      RunScript(upg->osOptimizeTriggers);
      break;
    }
    case 45:
      AddRight(0, 0x10000000);
      break;
    case 46:
      Alter("JOURNALENTRYLINE", "NIP", "ALTER TABLE JOURNALENTRYLINE ADD NIP VARCHAR2(50)");
      break;
    case 47:
      Alter("JOURNALENTRY", "SAPJDTNUM", "ALTER TABLE JOURNALENTRY ADD SAPJDTNUM NUMBER(10)");
      Alter("JOURNALENTRY", "SETTLEDUPDATE", "ALTER TABLE JOURNALENTRY ADD SETTLEDUPDATE DATE");
      Alter("JOURNALENTRYLINE", "SAPLINEID", "ALTER TABLE JOURNALENTRYLINE ADD SAPLINEID NUMBER(10)");
      break;
    case 48:
      Alter("JOURNALENTRY", "AuxiliaryJournal", "ALTER TABLE JOURNALENTRY ADD AuxiliaryJournal varchar2(200)");
      Alter("JOURNALENTRY", "SapDocType", "ALTER TABLE JOURNALENTRY ADD SapDocType varchar2(200)");
      break;
    case 49:
      ExecuteSql("alter table JournalEntryLine modify (debit number(14,4), credit number (14,4))");
      break;
    case 50:
      Alter("JOURNALENTRY", "ExternalId", "ALTER TABLE JOURNALENTRY ADD ExternalId varchar2(36)");
      break;
    case 51:
      ExecuteSql("CREATE OR REPLACE IDENTITY TRIGGER TRIG_POZMAGSID_BINS ON PozMagS (PozMagSID) FROM seq_PozMagS");
      break;
    case 52:
      ExecuteSql(
          "CREATE TABLE JOURNALENTRYFP (Id NUMBER(10) PRIMARY KEY NOT NULL, DocId NUMBER(10), DocType NUMBER(5), "
          "SapJdtNum NUMBER(10), ExportDate DATE)");
      ExecuteSql(
          "CREATE SEQUENCE seq_JournalEntryFP START WITH 1 INCREMENT BY 1 NOMINVALUE MAXVALUE "
          "9999999999999999999999999999 NOCYCLE NOORDER CACHE 20");
      ExecuteSql("CREATE OR REPLACE IDENTITY TRIGGER trig_JournalEntryFP_bins ON JOURNALENTRYFP (ID) FROM seq_JournalEntryFP");
      ExecuteSql("CREATE INDEX IDX_JEFP_DocId ON JOURNALENTRYFP (DocID)");
      break;
    case 53:
      ExecuteSql("create index JE_DocIdDocEntryType ON JournalEntry (DocId,DocType,EntryType)");
      break;
    case 54:
      WriteSettings(global(), {{"Dokumenty\\Wydruki", "EtykietyCena30dni", false}}, SettingWrite::Overwrite);
      Alter("PRINTLABELS", "PRICE30DAYS", "ALTER TABLE PRINTLABELS ADD PRICE30DAYS NUMBER(10)");
      Alter("PRINTLABELS", "REGULARPRICE", "ALTER TABLE PRINTLABELS ADD REGULARPRICE NUMBER(10)");
      break;
    case 55:
      WriteSettings(global(),
                    {
                        {"Dokumenty", "KWBlokadaUjemnegoSalda", false},
                        {"Sprzedaz", "RaportyKasoweFastReport", false},
                        {"Dokumenty", "PNZerowaCenaZakupu", true},
                    },
                    SettingWrite::WhenMissing);
      break;
    case 56:
      WriteSettings(global(), {{"Dokumenty", "BlokujZbiorniki", false}}, SettingWrite::WhenMissing);
      Alter("ZBIORNIK", "BlokujDostawe", "ALTER TABLE ZBIORNIK ADD BlokujDostawe NUMBER(1) DEFAULT 0");
      break;
    case 57:
      WriteSettings(global(), {{"Pelv", "TorbiskSondy", false}}, SettingWrite::WhenMissing);
      break;
    case 58:
      WriteSettings(global(), {{"Dokumenty\\KWKP", "KPKWDrukujAjenta", std::string()}}, SettingWrite::WhenMissing);
      break;
    case 59:
      WriteSettings(global(),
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
                    SettingWrite::WhenMissing);
      break;
    default:
      break;
  }
}
