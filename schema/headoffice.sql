-- Head-office database: what the plug-in frame needs. Later changes add their tables.
-- Run with: tarvdb run ADDRESS USER schema/headoffice.sql
-- DUAL, the dictionary views and the sequence table come with every schema
-- file; sequences and identifier triggers are declared here in the layer's forms.
-- Each trigger in SQLite's language (NATIVE) has its twin for a head office on
-- a PostgreSQL server (SERVER, in PL/pgSQL) right after it.

-- The database registry, as at the station (column widths are ours).
CREATE TABLE Rejestr (
  ID            NUMBER(10) PRIMARY KEY,
  SECURITYLEVEL NUMBER(10),
  PARENTKEYID   NUMBER(10),
  KEYTYPE       CHAR(1),
  NAME          VARCHAR2(100),
  DATATYPE      CHAR(1),
  DATAI         NUMBER(10),
  DATAF         NUMBER,
  DATAD         DATE,
  DATAS         VARCHAR2(2000),
  DATAL         NUMBER(1),
  DATAB         BLOB,
  KOMENTARZ     VARCHAR2(500)
);
CREATE SEQUENCE SEQ_REJESTR START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER REJESTR_BI ON Rejestr (ID) FROM SEQ_REJESTR;
CREATE INDEX idx_RejestryNameParent ON Rejestr (name, ParentKEyID);
CREATE INDEX idx_RejestryParentNameKey ON Rejestr (ParentKeyID, name, KEYTYPE);

INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE) VALUES (0, 100, 0, 'K', 'GLOBAL', 'N');
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE) VALUES (0, 100, 0, 'K', 'WORKSTATIONS', 'N');

CREATE TABLE TablesVer (
  MAJVERSION NUMBER(10),
  MINVERSION NUMBER(10)
);
INSERT INTO TablesVer (MAJVERSION, MINVERSION) VALUES (2, 126);

-- Stations known to the head office. StacjaKom is stamped with the head
-- office's SYSDATE whenever a station connects; Nazwa is our own column.
CREATE TABLE Stacja (
  StacjaID  NUMBER(10) PRIMARY KEY,
  Nazwa     VARCHAR2(100),
  StacjaKom DATE
);

-- Run status: one row per station and plug-in (DLLID 1 counterparty
-- exchange, 10 sales-report export).
CREATE TABLE Synch (
  StacjaID NUMBER(10) NOT NULL,
  DLLID    NUMBER(10) NOT NULL,
  DataWyk  DATE,
  Info     VARCHAR2(4000),
  Status   NUMBER(5)
);
CREATE INDEX IDX_SYNCH_STACJA ON Synch (StacjaID, DLLID);

-- ======================================================================
-- Sales-report export: the head-office tables the stations' reports and
-- documents are copied into. Amounts are fixed-point values with four
-- decimals; identifiers come from the sequences when 0 is inserted.
-- ======================================================================

-- Current history id of each head-office counterparty.
CREATE TABLE KontrahentAkt (
  KontrahentID  NUMBER(10) PRIMARY KEY,
  KontrahentHID NUMBER(10)
);

-- Sales reports and their lines (Fisk 0 non-fiscal, 1 fiscal).
CREATE TABLE RapSprzNagl (
  RapSprzNaglID NUMBER(10) PRIMARY KEY,
  DataOd        DATE,
  DataDo        DATE,
  NrRap         VARCHAR2(40),
  StacjaID      NUMBER(10)
);
CREATE SEQUENCE SEQ_RAPSPRZNAGL START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER RAPSPRZNAGL_BI ON RapSprzNagl (RapSprzNaglID) FROM SEQ_RAPSPRZNAGL;
CREATE INDEX IDX_RAPSPRZNAGL_STACJA ON RapSprzNagl (StacjaID, DataDo);

CREATE TABLE RapSprzPoz (
  RapSprzPozID  NUMBER(10) PRIMARY KEY,
  Fisk          NUMBER(1),
  RapSprzNaglID NUMBER(10) NOT NULL,
  TypPozTow     NUMBER(5),
  GrupaID       NUMBER(10),
  VATProcent    NUMBER(8,2),
  VATSymbol     VARCHAR2(5),
  Ilosc         NUMBER,
  Brutto        NUMBER(16,4),
  VAT           NUMBER(16,4),
  Netto         NUMBER(16,4)
);
CREATE SEQUENCE SEQ_RAPSPRZPOZ START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER RAPSPRZPOZ_BI ON RapSprzPoz (RapSprzPozID) FROM SEQ_RAPSPRZPOZ;
CREATE INDEX IDX_RAPSPRZPOZ_NAGL ON RapSprzPoz (RapSprzNaglID);

-- Station documents. Fisk: 0 non-fiscal sale, 1 fiscal, 2 invoice issued to
-- a receipt. Ref... are the corrected and the first document of a
-- correction; ...Po the counterparty and payer after a counterparty
-- correction.
CREATE TABLE NaglDokStacja (
  NaglDokStacjaID         NUMBER(10) PRIMARY KEY,
  StacjaID                NUMBER(10),
  TypDok                  NUMBER(5),
  NrDok                   VARCHAR2(40),
  DataWyst                DATE,
  DataSprz                DATE,
  Fisk                    NUMBER(1),
  KontrahentID            NUMBER(10),
  PlatnikID               NUMBER(10),
  KontrahentHID           NUMBER(10),
  PlatnikHID              NUMBER(10),
  Brutto                  NUMBER(16,4),
  Netto                   NUMBER(16,4),
  RefNaglDokStacjaID      NUMBER(10),
  RefFirstNaglDokStacjaID NUMBER(10),
  KontrahentIDPo          NUMBER(10),
  KontrahentHIDPo         NUMBER(10),
  PlatnikIDPo             NUMBER(10),
  PlatnikHIDPo            NUMBER(10),
  SplitPayment            NUMBER(1),
  GTU1 NUMBER(1), GTU2 NUMBER(1), GTU3 NUMBER(1), GTU4 NUMBER(1), GTU5 NUMBER(1),
  GTU6 NUMBER(1), GTU7 NUMBER(1), GTU8 NUMBER(1), GTU9 NUMBER(1), GTU10 NUMBER(1),
  GTU11 NUMBER(1), GTU12 NUMBER(1), GTU13 NUMBER(1), GTU14 NUMBER(1), GTU15 NUMBER(1),
  GTU16 NUMBER(1), GTU17 NUMBER(1), GTU18 NUMBER(1), GTU19 NUMBER(1), GTU20 NUMBER(1),
  KSEFStatus              NUMBER(5),
  KSEFNrKSEF              VARCHAR2(100),
  KSEFDataNadania         DATE,
  Anul                    NUMBER(1) DEFAULT 0,
  DataAnul                DATE,
  DataMod                 DATE,
  KorKontr                NUMBER(1) DEFAULT 0,
  DataKorKontr            DATE
);
CREATE SEQUENCE SEQ_NAGLDOKSTACJA START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER NAGLDOKSTACJA_BI ON NaglDokStacja (NaglDokStacjaID) FROM SEQ_NAGLDOKSTACJA;
CREATE INDEX IDX_NAGLDOKSTACJA_NR ON NaglDokStacja (NrDok, TypDok, DataWyst, StacjaID);
CREATE INDEX IDX_NAGLDOKSTACJA_STACJA ON NaglDokStacja (StacjaID, DataWyst);
CREATE INDEX IDX_NAGLDOKSTACJA_REFFIRST ON NaglDokStacja (RefFirstNaglDokStacjaID);

CREATE TABLE PozDokStacja (
  PozDokStacjaID  NUMBER(10) PRIMARY KEY,
  NaglDokStacjaID NUMBER(10) NOT NULL,
  TypPozTow       NUMBER(5),
  GrupaID         NUMBER(10),
  VATProcent      NUMBER(8,2),
  VATSymbol       VARCHAR2(5),
  Ilosc           NUMBER,
  Brutto          NUMBER(16,4),
  VAT             NUMBER(16,4),
  Netto           NUMBER(16,4)
);
CREATE SEQUENCE SEQ_POZDOKSTACJA START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER POZDOKSTACJA_BI ON PozDokStacja (PozDokStacjaID) FROM SEQ_POZDOKSTACJA;
CREATE INDEX IDX_POZDOKSTACJA_NAGL ON PozDokStacja (NaglDokStacjaID);

CREATE TABLE FormaPlDokStacja (
  FormaPlDokStacjaID NUMBER(10) PRIMARY KEY,
  NaglDokStacjaID    NUMBER(10) NOT NULL,
  Nazwa              VARCHAR2(100),
  Typ                NUMBER(5),
  TerminPl           NUMBER(5),
  Wartosc            NUMBER(16,4)
);
CREATE SEQUENCE SEQ_FORMAPLDOKSTACJA START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER FORMAPLDOKSTACJA_BI ON FormaPlDokStacja (FormaPlDokStacjaID) FROM SEQ_FORMAPLDOKSTACJA;
CREATE INDEX IDX_FORMAPLDOKSTACJA_NAGL ON FormaPlDokStacja (NaglDokStacjaID);

-- The head office removes the lines of a report or document header that is
-- deleted (a station's re-send deletes headers only).
CREATE OR REPLACE NATIVE TRIGGER RAPSPRZNAGL_AD AFTER DELETE ON RapSprzNagl
BEGIN
  DELETE FROM RapSprzPoz WHERE RapSprzNaglID = OLD.RapSprzNaglID;
END;
/
CREATE OR REPLACE SERVER TRIGGER RAPSPRZNAGL_AD AFTER DELETE ON RapSprzNagl FOR EACH ROW
BEGIN
  DELETE FROM RapSprzPoz WHERE RapSprzNaglID = OLD.RapSprzNaglID;
  RETURN NULL;
END;
/
CREATE OR REPLACE NATIVE TRIGGER NAGLDOKSTACJA_AD AFTER DELETE ON NaglDokStacja
BEGIN
  DELETE FROM PozDokStacja WHERE NaglDokStacjaID = OLD.NaglDokStacjaID;
  DELETE FROM FormaPlDokStacja WHERE NaglDokStacjaID = OLD.NaglDokStacjaID;
END;
/
CREATE OR REPLACE SERVER TRIGGER NAGLDOKSTACJA_AD AFTER DELETE ON NaglDokStacja FOR EACH ROW
BEGIN
  DELETE FROM PozDokStacja WHERE NaglDokStacjaID = OLD.NaglDokStacjaID;
  DELETE FROM FormaPlDokStacja WHERE NaglDokStacjaID = OLD.NaglDokStacjaID;
  RETURN NULL;
END;
/
-- The one-off repairs a station's export ran on its head-office rows, each
-- recorded in the repair's own transaction: a station ended before it set
-- its own done flag never runs a repair again.
CREATE TABLE NaprawyStacji (
  StacjaID NUMBER(10) NOT NULL,
  Naprawa  VARCHAR2(40) NOT NULL,
  Data     DATE,
  PRIMARY KEY (StacjaID, Naprawa)
);
-- ======================================================================
-- End of the sales-report export's head-office tables.
-- ======================================================================

-- ======================================================================
-- Counterparty exchange: the head-office current rows ("...Akt" tables and
-- the dictionaries) that stations download. DataH is the time of a row's
-- last change; a station downloads the rows changed since its watermark.
-- ======================================================================

-- Counterparties: the export created the table; the exchange adds the rest.
ALTER TABLE KontrahentAkt ADD (
  Aktywny NUMBER(1), Rodzaj NUMBER(10), TypDostawcy NUMBER(10), TypOdbiorcy NUMBER(10),
  TerminPl NUMBER(10), TypKontrah NUMBER(10), Nazwa VARCHAR2(200), NazwaSkr VARCHAR2(100),
  Logo VARCHAR2(200), NIP VARCHAR2(50), Regon VARCHAR2(50), Miejscowosc VARCHAR2(100),
  KodPoczt VARCHAR2(20), UlicaNumer VARCHAR2(200), Konto VARCHAR2(100), Poczta VARCHAR2(100),
  Email VARCHAR2(200), Info VARCHAR2(2000), FormaPl NUMBER(10), PlatnikID NUMBER(10),
  DefTypDok NUMBER(10), GrupaID NUMBER(10), DataH DATE, Telefon VARCHAR2(50),
  ExternalCode1 VARCHAR2(100), ExternalCode2 VARCHAR2(100), Opcje NUMBER(10), FIRMA NUMBER(1),
  KODKRAJU VARCHAR2(10), IloscKopiiWydrukuRW NUMBER(5), IloscKopiiWydrukuWZ NUMBER(5)
);
CREATE INDEX IDX_KONTRAHENTAKT_DATAH ON KontrahentAkt (DataH);

-- Fleet accounts: a counterparty with an account switched on is a fleet customer.
CREATE TABLE Flota_Konto (
  Flota_KontoID NUMBER(10) PRIMARY KEY,
  KontrahentID  NUMBER(10) NOT NULL,
  Flota_ON      NUMBER(1)
);
CREATE INDEX IDX_FLOTA_KONTO_KONTRAHENT ON Flota_Konto (KontrahentID);

-- Identifiers of records in foreign systems, as at the station.
CREATE TABLE Import (
  IDSourceObcy VARCHAR2(50) NOT NULL,
  IDTypObcy    VARCHAR2(50) NOT NULL,
  IDRecObcy    VARCHAR2(100) NOT NULL,
  IDTypWlasny  NUMBER(10),
  IDRecWlasny  NUMBER(10),
  PRIMARY KEY (IDSourceObcy, IDTypObcy, IDRecObcy)
);
CREATE INDEX IDX_IMPORT_WLASNY ON Import (IDTypWlasny, IDRecWlasny);

CREATE TABLE FormaPlAkt (
  FormaPlID NUMBER(10) PRIMARY KEY,
  Aktywny   NUMBER(1),
  Nazwa     VARCHAR2(40),
  Typ       NUMBER(5),
  TypPar    NUMBER(10),
  Operator  NUMBER(10),
  DataH     DATE
);

CREATE TABLE KontrahentGrupa (
  KontrahentGrupaID NUMBER(10) PRIMARY KEY,
  Aktywny           NUMBER(1),
  Nazwa             VARCHAR2(100),
  Nr                NUMBER(10),
  DataH             DATE
);

CREATE TABLE Marka (
  MarkaID    NUMBER(10) PRIMARY KEY,
  Aktywny    NUMBER(1),
  Nazwa      VARCHAR2(100),
  LimitDefID NUMBER(10),
  DataH      DATE
);

CREATE TABLE Dzial (
  DzialID NUMBER(10) PRIMARY KEY,
  Aktywny NUMBER(1),
  Nazwa   VARCHAR2(100),
  Nr      NUMBER(10),
  DataH   DATE
);

CREATE TABLE KierowcaAkt (
  KierowcaID   NUMBER(10) PRIMARY KEY,
  KontrahentID NUMBER(10),
  DzialID      NUMBER(10),
  Aktywny      NUMBER(1),
  NrEwid       VARCHAR2(50),
  Nazwisko     VARCHAR2(100),
  Imie         VARCHAR2(100),
  JednaKarta   NUMBER(1),
  PIN          VARCHAR2(20),
  MPK          VARCHAR2(50),
  DataH        DATE
);
CREATE INDEX IDX_KIEROWCAAKT_DATAH ON KierowcaAkt (DataH);
CREATE INDEX IDX_KIEROWCAAKT_KONTRAHENT ON KierowcaAkt (KontrahentID);

-- Vehicles; AutoHID is the history row the current row was taken from.
CREATE TABLE AutoAkt (
  AutoID       NUMBER(10) PRIMARY KEY,
  AutoHID      NUMBER(10),
  KontrahentID NUMBER(10),
  DzialID      NUMBER(10),
  MarkaID      NUMBER(10),
  Aktywny      NUMBER(1),
  NrRej        VARCHAR2(20),
  NrInw        VARCHAR2(50),
  JednaKarta   NUMBER(1),
  PIN          VARCHAR2(20),
  MPK          VARCHAR2(50),
  DataH        DATE
);
CREATE INDEX IDX_AUTOAKT_DATAH ON AutoAkt (DataH);
CREATE INDEX IDX_AUTOAKT_KONTRAHENT ON AutoAkt (KontrahentID);

-- Bar codes (cards); TableID, RecID and DodID as at the station.
CREATE TABLE KodKreskowyAkt (
  KodKreskowyID NUMBER(10) PRIMARY KEY,
  TableID       NUMBER(10),
  RecID         NUMBER(10),
  Kod           VARCHAR2(50),
  DodID         NUMBER(10),
  Aktywny       NUMBER(1),
  Opcje         NUMBER(10),
  Kod_EMB       VARCHAR2(32),
  DataH         DATE
);
CREATE INDEX IDX_KODKRESKOWYAKT_DATAH ON KodKreskowyAkt (TableID, DataH);
-- The codes of one owner (the download checks each code's owner).
CREATE INDEX IDX_KODKRESKOWYAKT_REC ON KodKreskowyAkt (RecID, TableID);

-- The station group of a station (discounts may address a group).
ALTER TABLE Stacja ADD (GrStacjaID NUMBER(10));

-- Holders of counterparty cards (KodKreskID: the head-office card).
CREATE TABLE Odbiorca (
  OdbiorcaID    NUMBER(10) PRIMARY KEY,
  KodKreskID    NUMBER(10),
  Imie          VARCHAR2(60),
  Nazwisko      VARCHAR2(60),
  Miasto        VARCHAR2(60),
  KodPoczt      VARCHAR2(10),
  UlicaNr       VARCHAR2(100),
  Poczta        VARCHAR2(60),
  Email         VARCHAR2(100),
  Telefon       VARCHAR2(40),
  Plec          VARCHAR2(1),
  DataUrodzenia DATE,
  Miejsce       VARCHAR2(60),
  DataH         DATE
);
CREATE SEQUENCE SEQ_ODBIORCA START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER ODBIORCA_BI ON Odbiorca (OdbiorcaID) FROM SEQ_ODBIORCA;
CREATE INDEX IDX_ODBIORCA_DATAH ON Odbiorca (DataH);
CREATE INDEX IDX_ODBIORCA_KOD ON Odbiorca (KodKreskID);

-- Messages shown for cards. One addressing: a card (KodKreskowyID), all
-- cards of a counterparty (KontrahentID), of a counterparty group
-- (GrupaKontrahentID), or every card (all three 0). The date 1899-12-30 in
-- DataUrOd, DataUrDo and DataMod, and 0 in an amount bound, mean "no bound".
CREATE TABLE OdbiorcaKomunikat (
  OdbiorcaKomunikatID NUMBER(10) PRIMARY KEY,
  Aktywny             NUMBER(1),
  Komunikat           VARCHAR2(2000),
  DataOd              DATE,
  DataDo              DATE,
  KodKreskowyID       NUMBER(10) DEFAULT 0,
  KontrahentID        NUMBER(10) DEFAULT 0,
  GrupaKontrahentID   NUMBER(10) DEFAULT 0,
  DataUrOd            DATE,
  DataUrDo            DATE,
  Miejsce             VARCHAR2(60),
  Plec                VARCHAR2(1),
  StacjaID            NUMBER(10) DEFAULT 0,
  DataMod             DATE,
  DataTOd             DATE,
  DataTDo             DATE,
  BruttoOd            NUMBER(14,4) DEFAULT 0,
  BruttoDo            NUMBER(14,4) DEFAULT 0,
  BruttoBezRabatuOd   NUMBER(14,4) DEFAULT 0,
  BruttoBezRabatuDo   NUMBER(14,4) DEFAULT 0,
  IloscOd             NUMBER(14,4) DEFAULT 0,
  IloscDo             NUMBER(14,4) DEFAULT 0,
  DataH               DATE
);

-- Card transactions the message filters read. Column names are ours:
-- KodKreskowyID the card, Data the time, Brutto the gross amount,
-- BruttoBezRabatu the gross before discount, Ilosc the quantity.
CREATE TABLE TransNaKarte (
  TransNaKarteID  NUMBER(10) PRIMARY KEY,
  KodKreskowyID   NUMBER(10),
  Data            DATE,
  Brutto          NUMBER(14,4),
  BruttoBezRabatu NUMBER(14,4),
  Ilosc           NUMBER(14,4)
);
CREATE INDEX IDX_TRANSNAKARTE_KOD ON TransNaKarte (KodKreskowyID);

-- Vehicle-driver links.
CREATE TABLE AutoKierowca (
  AutoID     NUMBER(10),
  KierowcaID NUMBER(10),
  Aktywny    NUMBER(1),
  DataH      DATE
);
CREATE INDEX IDX_AUTOKIEROWCA_DATAH ON AutoKierowca (DataH);

-- Limits of counterparties, vehicles and drivers.
CREATE TABLE Limity (
  LimityID             NUMBER(10) PRIMARY KEY,
  Aktywny              NUMBER(1),
  Typ_Jedn_Odn         VARCHAR2(10),
  Typ_Il_War           VARCHAR2(10),
  Limit_Jedn_Pocz      NUMBER(14,4),
  Limit_Jedn_Pozostaly NUMBER(14,4),
  Limit_Mies           NUMBER(14,4),
  Limit_Tyg            NUMBER(14,4),
  Limit_Dzienny        NUMBER(14,4),
  Limit_Jednorazowy    NUMBER(14,4),
  KontrahID            NUMBER(10),
  AutoID               NUMBER(10),
  KierowcaID           NUMBER(10),
  TypPozTow            NUMBER(10),
  GrupaPozTowID        NUMBER(10),
  PozTowID             NUMBER(10),
  DataH                DATE
);
CREATE INDEX IDX_LIMITY_DATAH ON Limity (DataH);

-- Discounts: StacjaID 0 every station, StacjaTyp 1 one station, 2 a
-- station group (StacjaID the group).
CREATE TABLE Rabaty (
  RabatyID               NUMBER(10) PRIMARY KEY,
  Aktywny                NUMBER(1),
  KontrahID              NUMBER(10),
  PozTowID               NUMBER(10),
  RabatProcentowy        NUMBER(10),
  RabatWartosc           NUMBER(14,4),
  Typ                    NUMBER(5),
  KontrahTyp             NUMBER(5),
  RabatStalyOn           NUMBER(1),
  RabatZmiennyOn         NUMBER(1),
  SumowacRabaty          NUMBER(1),
  RabatZmiennyProcentowy NUMBER(10),
  RabatZmiennyWartosc    NUMBER(14,4),
  RabatWartoscMax        NUMBER(14,4),
  ObrotyIloscOn          NUMBER(1),
  ObrotyStart            NUMBER(14,4),
  ObrotyDelta            NUMBER(14,4),
  ObrotyOkres            NUMBER(5),
  DataOd                 DATE,
  DataDo                 DATE,
  Dni                    NUMBER(5),
  GodzOd                 DATE,
  GodzDo                 DATE,
  StacjaTyp              NUMBER(5),
  StacjaID               NUMBER(10),
  DataH                  DATE
);
CREATE INDEX IDX_RABATY_DATAH ON Rabaty (DataH);

-- Features, their dictionary entries and the entries' links to records
-- (TableID 1 a counterparty, 101 a counterparty group). Column names of
-- Cechy and Slowniki besides the keys are ours: Nazwa, Aktywny, Typ, Kod.
CREATE TABLE Cechy (
  CechaID NUMBER(10) PRIMARY KEY,
  Nazwa   VARCHAR2(100),
  Aktywny NUMBER(1),
  Typ     NUMBER(5)
);
CREATE TABLE Slowniki (
  SlownikiID NUMBER(10) PRIMARY KEY,
  CechaID    NUMBER(10),
  Nazwa      VARCHAR2(100),
  Kod        VARCHAR2(40),
  Aktywny    NUMBER(1)
);
CREATE TABLE SlownikiPowiazania (
  SlownikiPowiazaniaID NUMBER(10) PRIMARY KEY,
  SlownikiID           NUMBER(10),
  TableID              NUMBER(10),
  RecID                NUMBER(10),
  Aktywny              NUMBER(1),
  Opcje                NUMBER(10),
  DataH                DATE
);
CREATE INDEX IDX_SLOWNIKIPOWIAZANIA_DATAH ON SlownikiPowiazania (DataH);

-- Payment terms in days.
CREATE TABLE TermPlat (Termin NUMBER(10));

-- The ordering service: which supplier (a counterparty) serves which
-- station, and the suppliers' products.
CREATE TABLE SUPPLIER_STATION (
  ID            NUMBER(10) PRIMARY KEY,
  ACTIVE        NUMBER(1),
  STATION_ID    NUMBER(10),
  SUPPLIER_ID   NUMBER(10),
  CREATION_DATE DATE,
  VERSION_DATE  DATE
);
CREATE TABLE SUPPLIER_PRODUCT (
  ID               NUMBER(10) PRIMARY KEY,
  SUPPLIER_ID      NUMBER(10),
  PRODUCT_ID       NUMBER(10),
  MAIN             NUMBER(1),
  MINIMUM_QUANTITY NUMBER(14,4),
  ACTIVE           NUMBER(1),
  CREATION_DATE    DATE,
  VERSION_DATE     DATE
);

-- ----------------------------------------------------------------------
-- What stations send. A station writes history rows (...H); each history
-- row becomes the current row of its record (...Akt), which the trigger
-- below inserts or updates. An identifier of 0 is a new record: the head
-- office assigns it (sequences start above the demo's and the tests' rows).
-- The current row's DataH is the history row's DATAH, the time the station
-- sent it, so the station's write-back of that time reads as unchanged.
-- ----------------------------------------------------------------------

-- The upload's match of a station's unlinked counterparty compares NIP and
-- name without separators: these reach the candidates without a full scan.
CREATE INDEX IDX_KONTRAHENTAKT_NIP ON KontrahentAkt (UPPER(TRANSLATE(NVL(NIP,''),'A -.,"','A')));
CREATE INDEX IDX_KONTRAHENTAKT_NAZWA ON KontrahentAkt (UPPER(TRANSLATE(NVL(Nazwa,''),'A -.,"','A')));

-- Columns of the current counterparty that only the head office keeps.
ALTER TABLE KontrahentAkt ADD (
  Kod VARCHAR2(40), GrupaFakturowaniaID NUMBER(10), HandlowiecID NUMBER(10),
  TypPlatnosciFlotowej NUMBER(10), KontoID NUMBER(10)
);
CREATE SEQUENCE SEQ_KONTRAHENTAKT START WITH 100000 INCREMENT BY 1;
CREATE SEQUENCE SEQ_KONTRAHENTH START WITH 1 INCREMENT BY 1;
CREATE TABLE KONTRAHENTH (
  KONTRAHENTHID NUMBER(10) PRIMARY KEY, AKTYWNY NUMBER(1), KONTRAHENTID NUMBER(10),
  NAZWA VARCHAR2(200), NAZWASKR VARCHAR2(100), LOGO VARCHAR2(200), NIP VARCHAR2(50), REGON VARCHAR2(50),
  MIEJSCOWOSC VARCHAR2(100), KODPOCZT VARCHAR2(20), ULICANUMER VARCHAR2(200), KONTO VARCHAR2(100),
  RODZAJ NUMBER(10), TYPDOSTAWCY NUMBER(10), TYPODBIORCY NUMBER(10), TERMINPL NUMBER(10), TYPKONTRAH NUMBER(10),
  FORMAPL NUMBER(10), PLATNIKID NUMBER(10), DEFTYPDOK NUMBER(10), POCZTA VARCHAR2(100), GRUPAID NUMBER(10),
  DATAH DATE, OPCJE NUMBER(10), KOD VARCHAR2(40), GRUPAFAKTUROWANIAID NUMBER(10), HANDLOWIECID NUMBER(10),
  TYPPLATNOSCIFLOTOWEJ NUMBER(10), KONTOID NUMBER(10), INFO VARCHAR2(2000), EMAIL VARCHAR2(200),
  TELEFON VARCHAR2(50), FIRMA NUMBER(1), KODKRAJU VARCHAR2(10), EXTERNALCODE1 VARCHAR2(100),
  EXTERNALCODE2 VARCHAR2(100)
);
CREATE NATIVE TRIGGER KONTRAHENTH_AKT AFTER INSERT ON KONTRAHENTH BEGIN
  UPDATE KONTRAHENTH SET KONTRAHENTID = TARV_NEXTVAL('SEQ_KONTRAHENTAKT')
    WHERE rowid = NEW.rowid AND (KONTRAHENTID IS NULL OR KONTRAHENTID = 0);
  UPDATE KONTRAHENTH SET KONTRAHENTHID = TARV_NEXTVAL('SEQ_KONTRAHENTH')
    WHERE rowid = NEW.rowid AND (KONTRAHENTHID IS NULL OR KONTRAHENTHID = 0);
  INSERT INTO KontrahentAkt (KontrahentID, KontrahentHID, Aktywny, Nazwa, NazwaSkr, Logo, NIP, Regon, Miejscowosc,
    KodPoczt, UlicaNumer, Konto, Rodzaj, TypDostawcy, TypOdbiorcy, TerminPl, TypKontrah, FormaPl, PlatnikID,
    DefTypDok, Poczta, GrupaID, DataH, Opcje, Kod, GrupaFakturowaniaID, HandlowiecID, TypPlatnosciFlotowej,
    KontoID, Info, Email, Telefon, FIRMA, KODKRAJU, ExternalCode1, ExternalCode2)
  SELECT KONTRAHENTID, KONTRAHENTHID, AKTYWNY, NAZWA, NAZWASKR, LOGO, NIP, REGON, MIEJSCOWOSC, KODPOCZT, ULICANUMER,
    KONTO, RODZAJ, TYPDOSTAWCY, TYPODBIORCY, TERMINPL, TYPKONTRAH, FORMAPL, PLATNIKID, DEFTYPDOK, POCZTA, GRUPAID,
    DATAH, OPCJE, KOD, GRUPAFAKTUROWANIAID, HANDLOWIECID, TYPPLATNOSCIFLOTOWEJ, KONTOID, INFO, EMAIL, TELEFON, FIRMA,
    KODKRAJU, EXTERNALCODE1, EXTERNALCODE2 FROM KONTRAHENTH WHERE rowid = NEW.rowid
  ON CONFLICT (KontrahentID) DO UPDATE SET KontrahentHID = excluded.KontrahentHID, Aktywny = excluded.Aktywny,
    Nazwa = excluded.Nazwa, NazwaSkr = excluded.NazwaSkr, Logo = excluded.Logo, NIP = excluded.NIP,
    Regon = excluded.Regon, Miejscowosc = excluded.Miejscowosc, KodPoczt = excluded.KodPoczt,
    UlicaNumer = excluded.UlicaNumer, Konto = excluded.Konto, Rodzaj = excluded.Rodzaj,
    TypDostawcy = excluded.TypDostawcy, TypOdbiorcy = excluded.TypOdbiorcy, TerminPl = excluded.TerminPl,
    TypKontrah = excluded.TypKontrah, FormaPl = excluded.FormaPl, PlatnikID = excluded.PlatnikID,
    DefTypDok = excluded.DefTypDok, Poczta = excluded.Poczta, GrupaID = excluded.GrupaID, DataH = excluded.DataH,
    Opcje = excluded.Opcje, Kod = excluded.Kod, GrupaFakturowaniaID = excluded.GrupaFakturowaniaID,
    HandlowiecID = excluded.HandlowiecID, TypPlatnosciFlotowej = excluded.TypPlatnosciFlotowej,
    KontoID = excluded.KontoID, Info = excluded.Info, Email = excluded.Email, Telefon = excluded.Telefon,
    FIRMA = excluded.FIRMA, KODKRAJU = excluded.KODKRAJU, ExternalCode1 = excluded.ExternalCode1,
    ExternalCode2 = excluded.ExternalCode2;
END;
/
CREATE SERVER TRIGGER KONTRAHENTH_AKT BEFORE INSERT ON KONTRAHENTH FOR EACH ROW
BEGIN
  IF NEW.KONTRAHENTID IS NULL OR NEW.KONTRAHENTID = 0 THEN NEW.KONTRAHENTID := nextval('SEQ_KONTRAHENTAKT'); END IF;
  IF NEW.KONTRAHENTHID IS NULL OR NEW.KONTRAHENTHID = 0 THEN NEW.KONTRAHENTHID := nextval('SEQ_KONTRAHENTH'); END IF;
  INSERT INTO KontrahentAkt (KontrahentID, KontrahentHID, Aktywny, Nazwa, NazwaSkr, Logo, NIP, Regon, Miejscowosc,
    KodPoczt, UlicaNumer, Konto, Rodzaj, TypDostawcy, TypOdbiorcy, TerminPl, TypKontrah, FormaPl, PlatnikID,
    DefTypDok, Poczta, GrupaID, DataH, Opcje, Kod, GrupaFakturowaniaID, HandlowiecID, TypPlatnosciFlotowej,
    KontoID, Info, Email, Telefon, FIRMA, KODKRAJU, ExternalCode1, ExternalCode2)
  VALUES (NEW.KONTRAHENTID, NEW.KONTRAHENTHID, NEW.AKTYWNY, NEW.NAZWA, NEW.NAZWASKR, NEW.LOGO, NEW.NIP,
    NEW.REGON, NEW.MIEJSCOWOSC, NEW.KODPOCZT, NEW.ULICANUMER, NEW.KONTO, NEW.RODZAJ, NEW.TYPDOSTAWCY,
    NEW.TYPODBIORCY, NEW.TERMINPL, NEW.TYPKONTRAH, NEW.FORMAPL, NEW.PLATNIKID, NEW.DEFTYPDOK, NEW.POCZTA,
    NEW.GRUPAID, NEW.DATAH, NEW.OPCJE, NEW.KOD, NEW.GRUPAFAKTUROWANIAID, NEW.HANDLOWIECID,
    NEW.TYPPLATNOSCIFLOTOWEJ, NEW.KONTOID, NEW.INFO, NEW.EMAIL, NEW.TELEFON, NEW.FIRMA, NEW.KODKRAJU,
    NEW.EXTERNALCODE1, NEW.EXTERNALCODE2)
  ON CONFLICT (KontrahentID) DO UPDATE SET KontrahentHID = excluded.KontrahentHID, Aktywny = excluded.Aktywny,
    Nazwa = excluded.Nazwa, NazwaSkr = excluded.NazwaSkr, Logo = excluded.Logo, NIP = excluded.NIP,
    Regon = excluded.Regon, Miejscowosc = excluded.Miejscowosc, KodPoczt = excluded.KodPoczt,
    UlicaNumer = excluded.UlicaNumer, Konto = excluded.Konto, Rodzaj = excluded.Rodzaj,
    TypDostawcy = excluded.TypDostawcy, TypOdbiorcy = excluded.TypOdbiorcy, TerminPl = excluded.TerminPl,
    TypKontrah = excluded.TypKontrah, FormaPl = excluded.FormaPl, PlatnikID = excluded.PlatnikID,
    DefTypDok = excluded.DefTypDok, Poczta = excluded.Poczta, GrupaID = excluded.GrupaID, DataH = excluded.DataH,
    Opcje = excluded.Opcje, Kod = excluded.Kod, GrupaFakturowaniaID = excluded.GrupaFakturowaniaID,
    HandlowiecID = excluded.HandlowiecID, TypPlatnosciFlotowej = excluded.TypPlatnosciFlotowej,
    KontoID = excluded.KontoID, Info = excluded.Info, Email = excluded.Email, Telefon = excluded.Telefon,
    FIRMA = excluded.FIRMA, KODKRAJU = excluded.KODKRAJU, ExternalCode1 = excluded.ExternalCode1,
    ExternalCode2 = excluded.ExternalCode2;
  RETURN NEW;
END;
/

-- Vehicle history (DokKas is ours: always 0 from a station).
CREATE SEQUENCE SEQ_AUTOAKT START WITH 100000 INCREMENT BY 1;
CREATE SEQUENCE SEQ_AUTOH START WITH 1 INCREMENT BY 1;
CREATE TABLE AUTOH (
  AUTOHID NUMBER(10) PRIMARY KEY, AKTYWNY NUMBER(1), AUTOID NUMBER(10), NRREJ VARCHAR2(20), NRINW VARCHAR2(50),
  JEDNAKARTA NUMBER(1), DZIALID NUMBER(10), KONTRAHENTID NUMBER(10), MARKAID NUMBER(10), PIN VARCHAR2(20),
  MPK VARCHAR2(50), DATAH DATE, DokKas NUMBER(1)
);
CREATE NATIVE TRIGGER AUTOH_AKT AFTER INSERT ON AUTOH BEGIN
  UPDATE AUTOH SET AUTOID = TARV_NEXTVAL('SEQ_AUTOAKT') WHERE rowid = NEW.rowid AND (AUTOID IS NULL OR AUTOID = 0);
  UPDATE AUTOH SET AUTOHID = TARV_NEXTVAL('SEQ_AUTOH') WHERE rowid = NEW.rowid AND (AUTOHID IS NULL OR AUTOHID = 0);
  INSERT INTO AutoAkt (AutoID, AutoHID, KontrahentID, DzialID, MarkaID, Aktywny, NrRej, NrInw, JednaKarta, PIN, MPK,
    DataH)
  SELECT AUTOID, AUTOHID, KONTRAHENTID, DZIALID, MARKAID, AKTYWNY, NRREJ, NRINW, JEDNAKARTA, PIN, MPK, DATAH
    FROM AUTOH WHERE rowid = NEW.rowid
  ON CONFLICT (AutoID) DO UPDATE SET AutoHID = excluded.AutoHID, KontrahentID = excluded.KontrahentID,
    DzialID = excluded.DzialID, MarkaID = excluded.MarkaID, Aktywny = excluded.Aktywny, NrRej = excluded.NrRej,
    NrInw = excluded.NrInw, JednaKarta = excluded.JednaKarta, PIN = excluded.PIN, MPK = excluded.MPK,
    DataH = excluded.DataH;
END;
/
CREATE SERVER TRIGGER AUTOH_AKT BEFORE INSERT ON AUTOH FOR EACH ROW
BEGIN
  IF NEW.AUTOID IS NULL OR NEW.AUTOID = 0 THEN NEW.AUTOID := nextval('SEQ_AUTOAKT'); END IF;
  IF NEW.AUTOHID IS NULL OR NEW.AUTOHID = 0 THEN NEW.AUTOHID := nextval('SEQ_AUTOH'); END IF;
  INSERT INTO AutoAkt (AutoID, AutoHID, KontrahentID, DzialID, MarkaID, Aktywny, NrRej, NrInw, JednaKarta, PIN, MPK,
    DataH)
  VALUES (NEW.AUTOID, NEW.AUTOHID, NEW.KONTRAHENTID, NEW.DZIALID, NEW.MARKAID, NEW.AKTYWNY, NEW.NRREJ,
    NEW.NRINW, NEW.JEDNAKARTA, NEW.PIN, NEW.MPK, NEW.DATAH)
  ON CONFLICT (AutoID) DO UPDATE SET AutoHID = excluded.AutoHID, KontrahentID = excluded.KontrahentID,
    DzialID = excluded.DzialID, MarkaID = excluded.MarkaID, Aktywny = excluded.Aktywny, NrRej = excluded.NrRej,
    NrInw = excluded.NrInw, JednaKarta = excluded.JednaKarta, PIN = excluded.PIN, MPK = excluded.MPK,
    DataH = excluded.DataH;
  RETURN NEW;
END;
/

-- Bar-code history.
CREATE SEQUENCE SEQ_KODKRESKOWYAKT START WITH 100000 INCREMENT BY 1;
CREATE SEQUENCE SEQ_KODKRESKOWYH START WITH 1 INCREMENT BY 1;
CREATE TABLE KODKRESKOWYH (
  KODKRESKOWYHID NUMBER(10) PRIMARY KEY, KODKRESKOWYID NUMBER(10), AKTYWNY NUMBER(1), TABLEID NUMBER(10),
  RECID NUMBER(10), KOD VARCHAR2(50), KOD_EMB VARCHAR2(32), STACJAID NUMBER(10), UZYTKOWNIKID NUMBER(10),
  DATAH DATE, DODID NUMBER(10)
);
CREATE NATIVE TRIGGER KODKRESKOWYH_AKT AFTER INSERT ON KODKRESKOWYH BEGIN
  UPDATE KODKRESKOWYH SET KODKRESKOWYID = TARV_NEXTVAL('SEQ_KODKRESKOWYAKT')
    WHERE rowid = NEW.rowid AND (KODKRESKOWYID IS NULL OR KODKRESKOWYID = 0);
  UPDATE KODKRESKOWYH SET KODKRESKOWYHID = TARV_NEXTVAL('SEQ_KODKRESKOWYH')
    WHERE rowid = NEW.rowid AND (KODKRESKOWYHID IS NULL OR KODKRESKOWYHID = 0);
  INSERT INTO KodKreskowyAkt (KodKreskowyID, TableID, RecID, Kod, DodID, Aktywny, Kod_EMB, DataH)
  SELECT KODKRESKOWYID, TABLEID, RECID, KOD, DODID, AKTYWNY, KOD_EMB, DATAH FROM KODKRESKOWYH WHERE rowid = NEW.rowid
  ON CONFLICT (KodKreskowyID) DO UPDATE SET TableID = excluded.TableID, RecID = excluded.RecID, Kod = excluded.Kod,
    DodID = excluded.DodID, Aktywny = excluded.Aktywny, Kod_EMB = excluded.Kod_EMB, DataH = excluded.DataH;
END;
/
CREATE SERVER TRIGGER KODKRESKOWYH_AKT BEFORE INSERT ON KODKRESKOWYH FOR EACH ROW
BEGIN
  IF NEW.KODKRESKOWYID IS NULL OR NEW.KODKRESKOWYID = 0 THEN NEW.KODKRESKOWYID := nextval('SEQ_KODKRESKOWYAKT'); END IF;
  IF NEW.KODKRESKOWYHID IS NULL OR NEW.KODKRESKOWYHID = 0 THEN NEW.KODKRESKOWYHID := nextval('SEQ_KODKRESKOWYH'); END IF;
  INSERT INTO KodKreskowyAkt (KodKreskowyID, TableID, RecID, Kod, DodID, Aktywny, Kod_EMB, DataH)
  VALUES (NEW.KODKRESKOWYID, NEW.TABLEID, NEW.RECID, NEW.KOD, NEW.DODID, NEW.AKTYWNY, NEW.KOD_EMB, NEW.DATAH)
  ON CONFLICT (KodKreskowyID) DO UPDATE SET TableID = excluded.TableID, RecID = excluded.RecID, Kod = excluded.Kod,
    DodID = excluded.DodID, Aktywny = excluded.Aktywny, Kod_EMB = excluded.Kod_EMB, DataH = excluded.DataH;
  RETURN NEW;
END;
/

-- Groups a station creates get their identifier and change stamp here.
CREATE SEQUENCE SEQ_KONTRAHENTGRUPA START WITH 100000 INCREMENT BY 1;
CREATE IDENTITY TRIGGER KONTRAHENTGRUPA_BI ON KontrahentGrupa (KontrahentGrupaID) FROM SEQ_KONTRAHENTGRUPA;
CREATE NATIVE TRIGGER KONTRAHENTGRUPA_DATAH AFTER INSERT ON KontrahentGrupa WHEN NEW.DataH IS NULL BEGIN
  UPDATE KontrahentGrupa SET DataH = TARV_SYSDATE() WHERE rowid = NEW.rowid;
END;
/
CREATE SERVER TRIGGER KONTRAHENTGRUPA_DATAH BEFORE INSERT ON KontrahentGrupa FOR EACH ROW
BEGIN
  IF NEW.DataH IS NULL THEN NEW.DataH := TARV_SYSDATE(); END IF;
  RETURN NEW;
END;
/
CREATE NATIVE TRIGGER KONTRAHENTGRUPA_DATAHU AFTER UPDATE OF Aktywny, Nazwa, Nr ON KontrahentGrupa BEGIN
  UPDATE KontrahentGrupa SET DataH = TARV_SYSDATE() WHERE rowid = NEW.rowid;
END;
/
CREATE SERVER TRIGGER KONTRAHENTGRUPA_DATAHU BEFORE UPDATE OF Aktywny, Nazwa, Nr ON KontrahentGrupa FOR EACH ROW
BEGIN
  NEW.DataH := TARV_SYSDATE();
  RETURN NEW;
END;
/
-- The links a station's upload writes back, recorded in the head office's
-- transaction of the same step. The head office commits first: a station
-- that ends before its own commit puts the links back from here at its next
-- run instead of sending the rows again. DataStacji is the station row's
-- change time that was sent, DataH the time the link-back gives it. A
-- complete upload pass clears its station's rows.
CREATE TABLE PowiazaniaStacji (
  StacjaID    NUMBER(10) NOT NULL,
  Tabela      VARCHAR2(30) NOT NULL,
  StacjaRecID NUMBER(10) NOT NULL,
  CentralaID  NUMBER(10) NOT NULL,
  DataStacji  DATE,
  DataH       DATE,
  PRIMARY KEY (StacjaID, Tabela, StacjaRecID)
);
-- ======================================================================
-- End of the counterparty exchange's head-office tables.
-- ======================================================================
