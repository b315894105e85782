-- Station database: what the plug-in frame needs. Later changes add their tables.
-- Run with: tarvdb run ADDRESS USER schema/station.sql
-- DUAL, the dictionary views (USER_TAB_COLS, USER_INDEXES, USER_OBJECTS...)
-- and the sequence table come with every schema file; sequences and
-- identifier triggers are declared here in the layer's forms.

-- The database registry: one row per key ("K") or value ("V"), a tree by
-- parent links. Column widths are ours (the system documents only the kinds
-- of values).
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

-- The two roots every registry view starts from.
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE) VALUES (0, 100, 0, 'K', 'GLOBAL', 'N');
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE) VALUES (0, 100, 0, 'K', 'WORKSTATIONS', 'N');

-- Schema version: one row. 2.126 is the newest version the upgrade steps know.
CREATE TABLE TablesVer (
  MAJVERSION NUMBER(10),
  MINVERSION NUMBER(10)
);
INSERT INTO TablesVer (MAJVERSION, MINVERSION) VALUES (2, 126);

-- ======================================================================
-- Sales-report export: the station tables it reads and the report marks
-- it writes. Amounts are integers in grosze, fuel quantities in
-- hundredths, rates (VATWartProc) in hundredths of a percent.
-- ======================================================================

-- Cash (D5) reports. Stan is a bit set: value 1 marks a report already
-- sent to the head office. TypRap 1 is the D5 report.
CREATE TABLE NaglRapD5 (
  ID     NUMBER(10) PRIMARY KEY,
  TypRap NUMBER(5) NOT NULL,
  Numer  NUMBER(10),
  DataOd DATE NOT NULL,
  DataDo DATE NOT NULL,
  Stan   NUMBER(10) DEFAULT 0 NOT NULL
);
CREATE SEQUENCE SEQ_NAGLRAPD5 START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER NAGLRAPD5_BI ON NaglRapD5 (ID) FROM SEQ_NAGLRAPD5;
CREATE INDEX IDX_NAGLRAPD5_DATADO ON NaglRapD5 (DataDo);

-- Counterparties: only what the export reads (CentralaID, the head-office
-- key). Nazwa is our own column.
CREATE TABLE Kontrahent (
  ID         NUMBER(10) PRIMARY KEY,
  Nazwa      VARCHAR2(200),
  CentralaID NUMBER(10)
);

-- Goods groups; CentralaID is the head-office group id. Nazwa is ours.
CREATE TABLE GrupyPozTow (
  ID         NUMBER(10) PRIMARY KEY,
  Nazwa      VARCHAR2(100),
  CentralaID NUMBER(10)
);

-- Goods: TypPozTow is the goods kind (1 fuel, 2, 4, 8, 32, 128 exported;
-- 16 and 64 are not). Nazwa and GrupaID (the group) are our names.
CREATE TABLE PozTow (
  ID        NUMBER(10) PRIMARY KEY,
  Nazwa     VARCHAR2(200),
  TypPozTow NUMBER(5) NOT NULL,
  GrupaID   NUMBER(10)
);

-- Goods-and-services (GTU) flags of goods, one row per goods
-- (PozTowID is our name), GTU1..GTU13 non-zero when the flag is set.
CREATE TABLE GTU (
  PozTowID NUMBER(10) PRIMARY KEY,
  GTU1 NUMBER(1) DEFAULT 0, GTU2 NUMBER(1) DEFAULT 0, GTU3 NUMBER(1) DEFAULT 0,
  GTU4 NUMBER(1) DEFAULT 0, GTU5 NUMBER(1) DEFAULT 0, GTU6 NUMBER(1) DEFAULT 0,
  GTU7 NUMBER(1) DEFAULT 0, GTU8 NUMBER(1) DEFAULT 0, GTU9 NUMBER(1) DEFAULT 0,
  GTU10 NUMBER(1) DEFAULT 0, GTU11 NUMBER(1) DEFAULT 0, GTU12 NUMBER(1) DEFAULT 0,
  GTU13 NUMBER(1) DEFAULT 0
);

-- Sales transactions. A transaction with a receipt number (NrParagonu not
-- empty and not 0) was printed on the fiscal printer at DataFisk.
CREATE TABLE NaglTr (
  NaglTrID   NUMBER(10) PRIMARY KEY,
  NrParagonu NUMBER(10),
  DataFisk   DATE
);
CREATE SEQUENCE SEQ_NAGLTR START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER NAGLTR_BI ON NaglTr (NaglTrID) FROM SEQ_NAGLTR;
CREATE INDEX IDX_NAGLTR_DATAFISK ON NaglTr (DataFisk);

-- Sales documents: 1 invoice, 10 corrective invoice, 12 receipt, 38 debit
-- note, 39 debit-note correction, 65 cancellation. A correction carries
-- PrevID (the document it corrects) and DotyczyDokID (the first document
-- of its chain); KontrahID and PlatnikID are the counterparty and the
-- payer; RazemWartosc and RazemVAT are the document's totals. StanDokumentu
-- bit 0x400000 marks a correction of the counterparty.
CREATE TABLE NaglDokRozch (
  ID             NUMBER(10) PRIMARY KEY,
  TypDok         NUMBER(5) NOT NULL,
  NrDok          VARCHAR2(40),
  Data           DATE NOT NULL,
  DataSprzedazy  DATE,
  DotyczyTypDok  NUMBER(5) DEFAULT 0,
  DotyczyDokID   NUMBER(10),
  PrevID         NUMBER(10),
  KontrahID      NUMBER(10),
  PlatnikID      NUMBER(10),
  RazemWartosc   NUMBER(14) DEFAULT 0,
  RazemVAT       NUMBER(14) DEFAULT 0,
  SplitPayment   NUMBER(1) DEFAULT 0,
  StanDokumentu  NUMBER(10) DEFAULT 0,
  KSEF           NUMBER(5),
  DataMod        DATE
);
CREATE SEQUENCE SEQ_NAGLDOKROZCH START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER NAGLDOKROZCH_BI ON NaglDokRozch (ID) FROM SEQ_NAGLDOKROZCH;
CREATE INDEX IDX_NAGLDOKROZCH_DATA ON NaglDokRozch (Data);
CREATE INDEX IDX_NAGLDOKROZCH_DATAMOD ON NaglDokRozch (DataMod);
CREATE INDEX IDX_NAGLDOKROZCH_NRDOK ON NaglDokRozch (NrDok, TypDok, Data);

-- Document and transaction lines. NaglDokRozchID (the document, empty for
-- a receipt line) and NaglTrID (the sales transaction) are our names.
-- Ilosc is in hundredths for fuel; CenaJed and CenaJednPrzedRabatem are
-- unit prices in grosze; Kwota is the stored line gross in grosze; DodID
-- is the line a correction line corrects.
CREATE TABLE PozDokRozch (
  ID                   NUMBER(10) PRIMARY KEY,
  NaglDokRozchID       NUMBER(10),
  NaglTrID             NUMBER(10),
  PozTowID             NUMBER(10) NOT NULL,
  Ilosc                NUMBER DEFAULT 0,
  CenaJed              NUMBER(14) DEFAULT 0,
  CenaJednPrzedRabatem NUMBER(14) DEFAULT 0,
  VATWartProc          NUMBER(6) DEFAULT 0,
  VATSymbol            VARCHAR2(5),
  Kwota                NUMBER(14) DEFAULT 0,
  DodID                NUMBER(10)
);
CREATE SEQUENCE SEQ_POZDOKROZCH START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER POZDOKROZCH_BI ON PozDokRozch (ID) FROM SEQ_POZDOKROZCH;
CREATE INDEX IDX_POZDOKROZCH_DOK ON PozDokRozch (NaglDokRozchID);
CREATE INDEX IDX_POZDOKROZCH_TR ON PozDokRozch (NaglTrID);

-- Payment forms and the payments of documents (TableDok 18: a sales
-- document, 104 a receipt; DokID its ID). TerminPl is the payment term in
-- days; Kwota and KwotaVAT are fixed-point amounts (not grosze).
CREATE TABLE FormPlat (
  ID    NUMBER(10) PRIMARY KEY,
  Typ   NUMBER(5),
  Nazwa VARCHAR2(40)
);
CREATE TABLE FPLDok (
  DokID     NUMBER(10) NOT NULL,
  TableDok  NUMBER(5) NOT NULL,
  FormaPlID NUMBER(10) NOT NULL,
  TerminPl  NUMBER(5),
  Kwota     NUMBER(16,4) DEFAULT 0,
  KwotaVAT  NUMBER(16,4) DEFAULT 0
);
CREATE INDEX IDX_FPLDOK_DOK ON FPLDok (DokID, TableDok);

-- National e-invoice numbers of documents (NaglDokRozchID is our name).
CREATE TABLE KsefNaglDokRozch (
  ID              NUMBER(10) PRIMARY KEY,
  NaglDokRozchID  NUMBER(10) NOT NULL,
  NrKSEF          VARCHAR2(100),
  DataNadaniaKSEF DATE
);
CREATE INDEX IDX_KSEFNAGLDOKROZCH_DOK ON KsefNaglDokRozch (NaglDokRozchID);
-- ======================================================================
-- End of the sales-report export's station tables.
-- ======================================================================

-- ======================================================================
-- Counterparty exchange: the station tables the download writes. A row
-- copied from the head office carries the head-office key in CentralaID
-- and the head-office change time in Data; rows of the station's own have
-- CentralaID null or 0 and may be adopted by name, NIP, plate or code.
-- ======================================================================

-- Counterparties: the export created the table with its own columns; the
-- exchange adds the rest. Opcje is a bit set; amounts and discounts are
-- integers as the station keeps them.
ALTER TABLE Kontrahent ADD (
  Aktywny NUMBER(1), Rodzaj NUMBER(10), TypDostawcy NUMBER(10), TypOdbiorcy NUMBER(10),
  TerminPl NUMBER(10), TypKontrah NUMBER(10), NazwaSkr VARCHAR2(100), Logo VARCHAR2(200),
  NIP VARCHAR2(50), Regon VARCHAR2(50), Miejscowosc VARCHAR2(100), KodPoczt VARCHAR2(20),
  UlicaNumer VARCHAR2(200), Konto VARCHAR2(100), Poczta VARCHAR2(100), Email VARCHAR2(200),
  Info VARCHAR2(2000), FormaPl NUMBER(10), PlatnikID NUMBER(10), TypDokWy NUMBER(10), GK_ID NUMBER(10),
  OstatniaModyfik DATE, Data DATE, NrTel1 VARCHAR2(50), NrTel2 VARCHAR2(50), NrTel3 VARCHAR2(50),
  KodKresk VARCHAR2(50), ExternalCode1 VARCHAR2(100), ExternalCode2 VARCHAR2(100), Opcje NUMBER(10),
  FIRMA NUMBER(1), KODKRAJU VARCHAR2(10), IloscKopiiWydrukuRW NUMBER(5), IloscKopiiWydrukuWZ NUMBER(5),
  RabatMa NUMBER(10), Obrot NUMBER(16), StanWprowadzenia NUMBER(10), GrupaABC NUMBER(10), BankID NUMBER(10),
  Stan NUMBER(10), Ocena NUMBER(10), UzytkownikID NUMBER(10), MemoID NUMBER(10),
  RabatPaliwoTyp NUMBER(5), RabatPaliwoWartosc NUMBER(10), RabatArtykulTyp NUMBER(5),
  RabatArtykulWartosc NUMBER(10), RabatUslugaTyp NUMBER(5), RabatUslugaWartosc NUMBER(10),
  OkresFaktAjent NUMBER(5), OkresFaktQMV NUMBER(5), MaxLimit4RabatStalyOn NUMBER(1),
  MaxLimit4RabatZmiennyOn NUMBER(1), MaxLimit4RabatStaly NUMBER(16), MaxLimit4RabatZmienny NUMBER(16),
  Skonto NUMBER(10), OstatniaTrans DATE, OstatniaOferta DATE, DataFaktAjent DATE, DataFaktQMV DATE
);
CREATE SEQUENCE SEQ_KONTRAHENT START WITH 1000000 INCREMENT BY 1;
CREATE IDENTITY TRIGGER KONTRAHENT_BI ON Kontrahent (ID) FROM SEQ_KONTRAHENT;
CREATE INDEX IDX_KONTRAHENT_CENTRALAID ON Kontrahent (CentralaID);
-- The match cascade compares NIP, postcode and name without separators and
-- only among rows not linked yet: these reach them without a full scan.
CREATE INDEX IDX_KONTRAHENT_NIP_CENT ON Kontrahent (NVL(CentralaID,0), UPPER(TRANSLATE(NVL(NIP,''),'A -.,"','A')));
CREATE INDEX IDX_KONTRAHENT_NAZWA_CENT ON Kontrahent (NVL(CentralaID,0), UPPER(TRANSLATE(NVL(Nazwa,''),'A -.,"','A')));

-- Goods: the head-office key, for the lookups by head-office identifier.
ALTER TABLE PozTow ADD (CentralaID NUMBER(10));

-- Payment forms: the export created the table; the exchange adds the rest.
ALTER TABLE FormPlat ADD (
  Aktywny NUMBER(1), TypPar NUMBER(10), Operator NUMBER(10), KodPlat VARCHAR2(20),
  Fiskalizowac NUMBER(1), IndPlat NUMBER(10), CentralaID NUMBER(10), Data DATE
);
CREATE SEQUENCE SEQ_FORMPLAT START WITH 1000 INCREMENT BY 1;
CREATE IDENTITY TRIGGER FORMPLAT_BI ON FormPlat (ID) FROM SEQ_FORMPLAT;

-- Identifiers the station assigns start at 1000 (here and below), above
-- the rows of the demo and the tests.
CREATE TABLE GrupyKontrah (
  GK_ID      NUMBER(10) PRIMARY KEY,
  GK_Aktywny NUMBER(1),
  GK_Nazwa   VARCHAR2(100),
  GK_Nr      NUMBER(10),
  CentralaID NUMBER(10),
  Data       DATE
);
CREATE SEQUENCE SEQ_GRUPYKONTRAH START WITH 1000 INCREMENT BY 1;
CREATE IDENTITY TRIGGER GRUPYKONTRAH_BI ON GrupyKontrah (GK_ID) FROM SEQ_GRUPYKONTRAH;

-- Vehicle brands; Limity_Defn_ID is the limit definition of the brand.
CREATE TABLE BOMarka (
  ID             NUMBER(10) PRIMARY KEY,
  Aktywny        NUMBER(1),
  MarkaNazwa     VARCHAR2(100),
  Limity_Defn_ID NUMBER(10),
  CentralaID     NUMBER(10),
  Data           DATE
);
CREATE SEQUENCE SEQ_BOMARKA START WITH 1000 INCREMENT BY 1;
CREATE IDENTITY TRIGGER BOMARKA_BI ON BOMarka (ID) FROM SEQ_BOMARKA;

-- Departments of counterparties.
CREATE TABLE BODzial (
  ID         NUMBER(10) PRIMARY KEY,
  Aktywny    NUMBER(1),
  Nr         NUMBER(10),
  Nazwa      VARCHAR2(100),
  CentralaID NUMBER(10),
  Data       DATE
);
CREATE SEQUENCE SEQ_BODZIAL START WITH 1000 INCREMENT BY 1;
CREATE IDENTITY TRIGGER BODZIAL_BI ON BODzial (ID) FROM SEQ_BODZIAL;

-- Drivers of counterparties.
CREATE TABLE BOKierowca (
  ID         NUMBER(10) PRIMARY KEY,
  Aktywny    NUMBER(1),
  KontrahID  NUMBER(10),
  DzialID    NUMBER(10),
  NrEwid     VARCHAR2(50),
  Nazwisko   VARCHAR2(100),
  Imie       VARCHAR2(100),
  JednaKarta NUMBER(1),
  Stan       NUMBER(10),
  VIP        NUMBER(1),
  PIN        VARCHAR2(20),
  MPK        VARCHAR2(50),
  CentralaID NUMBER(10),
  Data       DATE
);
CREATE SEQUENCE SEQ_BOKIEROWCA START WITH 1000 INCREMENT BY 1;
CREATE IDENTITY TRIGGER BOKIEROWCA_BI ON BOKierowca (ID) FROM SEQ_BOKIEROWCA;
CREATE INDEX IDX_BOKIEROWCA_CENTRALAID ON BOKierowca (CentralaID);
-- Unlinked drivers by surname and first name without separators.
CREATE INDEX IDX_BOKIEROWCA_NAZWISKO_CENT ON BOKierowca (NVL(CentralaID,0),
  UPPER(TRANSLATE(NVL(Nazwisko,''),'A ,.-"','A')), UPPER(TRANSLATE(NVL(Imie,''),'A ,.-"','A')));

-- Vehicles of counterparties.
CREATE TABLE Auto (
  ID          NUMBER(10) PRIMARY KEY,
  Aktywny     NUMBER(1),
  KontrahID   NUMBER(10),
  DzialID     NUMBER(10),
  MarkaID     NUMBER(10),
  NrInw       VARCHAR2(50),
  NrRej       VARCHAR2(20),
  JednaKarta  NUMBER(1),
  Stan        NUMBER(10),
  Zbiornik    NUMBER(10),
  OdbiorcaDok NUMBER(10),
  GrupaFaktID NUMBER(10),
  PIN         VARCHAR2(20),
  MPK         VARCHAR2(50),
  RodzKoszt   NUMBER(10),
  KodKoszt    VARCHAR2(50),
  CentralaID  NUMBER(10),
  Data        DATE
);
CREATE SEQUENCE SEQ_AUTO START WITH 1000 INCREMENT BY 1;
CREATE IDENTITY TRIGGER AUTO_BI ON Auto (ID) FROM SEQ_AUTO;
CREATE INDEX IDX_AUTO_CENTRALAID ON Auto (CentralaID);
-- Unlinked vehicles by plate without separators.
CREATE INDEX IDX_AUTO_NRREJ_CENT ON Auto (NVL(CentralaID,0), UPPER(TRANSLATE(NVL(NrRej,0),'A .-,"','A')));

-- Bar codes (cards): TableID 80 a driver's, 81 a vehicle's, 1 a
-- counterparty's; RecID the owner, DodID a vehicle the code is also bound to.
CREATE TABLE KodKreskowy (
  ID         NUMBER(10) PRIMARY KEY,
  TableID    NUMBER(10),
  RecID      NUMBER(10),
  KodKresk   VARCHAR2(50),
  DodID      NUMBER(10),
  CentralaID NUMBER(10),
  Data       DATE,
  Ilosc      NUMBER(10),
  Opcje      NUMBER(10)
);
CREATE SEQUENCE SEQ_KODKRESKOWY START WITH 1000 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_KODKRESKOWY_BINS ON KodKreskowy (ID) FROM SEQ_KODKRESKOWY ABOVE MAX;
CREATE INDEX IDX_KODKRESKOWY_CENTRALAID ON KodKreskowy (CentralaID);
-- Codes by link (written with NVL) and unlinked codes by their text.
CREATE INDEX IDX_KODKRESKOWY_KOD_CENT ON KodKreskowy (NVL(CentralaID,0), TRANSLATE(KodKresk,'A .-,"','A'));
-- The unique key on (TableID, KodKresk) comes with the upgrade steps.
CREATE INDEX IDX_KODKRESKOWYKODKRESK ON KodKreskowy (KodKresk);

-- Identifiers of records in foreign systems (source, type and record
-- there) and the record here (type 1: a counterparty).
CREATE TABLE Import (
  IDSourceObcy VARCHAR2(50) NOT NULL,
  IDTypObcy    VARCHAR2(50) NOT NULL,
  IDRecObcy    VARCHAR2(100) NOT NULL,
  IDTypWlasny  NUMBER(10),
  IDRecWlasny  NUMBER(10),
  PRIMARY KEY (IDSourceObcy, IDTypObcy, IDRecObcy)
);

-- Features and their dictionaries: a registration number entered in a
-- dictionary of a type-2 feature is a plate shared by several owners.
-- CentralaID is the head-office key; a station feature without one has
-- no tags downloaded.
CREATE TABLE Cecha (
  CechaID    NUMBER(10) PRIMARY KEY,
  Aktywny    NUMBER(1),
  Nazwa      VARCHAR2(100),
  Typ        NUMBER(5),
  CentralaID NUMBER(10)
);
CREATE TABLE Slownik (
  SlownikID  NUMBER(10) PRIMARY KEY,
  CechaID    NUMBER(10),
  Nazwa      VARCHAR2(100),
  Kod        VARCHAR2(40),
  Aktywny    NUMBER(1),
  Opcje      NUMBER(10),
  CentralaID NUMBER(10)
);
CREATE SEQUENCE SEQ_SLOWNIK START WITH 1000 INCREMENT BY 1;
CREATE IDENTITY TRIGGER SLOWNIK_BI ON Slownik (SlownikID) FROM SEQ_SLOWNIK ABOVE MAX;
-- Links of dictionary entries to records (TableID 1 a counterparty, 101 a group).
CREATE TABLE SlownikiPowiazania (
  SlownikiPowiazaniaID NUMBER(10) PRIMARY KEY,
  SlownikiID           NUMBER(10),
  TableID              NUMBER(10),
  RecID                NUMBER(10),
  Aktywny              NUMBER(1),
  Opcje                NUMBER(10),
  CentralaID           NUMBER(10)
);
CREATE SEQUENCE SEQ_SLOWNIKIPOWIAZANIA START WITH 1000 INCREMENT BY 1;
CREATE IDENTITY TRIGGER SLOWNIKIPOWIAZANIA_BI ON SlownikiPowiazania (SlownikiPowiazaniaID) FROM SEQ_SLOWNIKIPOWIAZANIA;

-- Holders of counterparty cards; CID is the head-office holder.
CREATE TABLE Odbiorca (
  ID            NUMBER(10) PRIMARY KEY,
  CID           NUMBER(10),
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
  Data          DATE
);
CREATE SEQUENCE SEQ_ODBIORCA START WITH 1000 INCREMENT BY 1;
CREATE IDENTITY TRIGGER ODBIORCA_BI ON Odbiorca (ID) FROM SEQ_ODBIORCA;

-- One row per head-office message (CentralaID) and station card.
CREATE TABLE OdbiorcaKomunikat (
  OdbiorcaKomunikatID NUMBER(10) PRIMARY KEY,
  CentralaID          NUMBER(10),
  Komunikat           VARCHAR2(2000),
  DataOd              DATE,
  DataDo              DATE,
  KodKreskowyID       NUMBER(10)
);
CREATE SEQUENCE SEQ_ODBIORCAKOMUNIKAT START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER ODBIORCAKOMUNIKAT_BI ON OdbiorcaKomunikat (OdbiorcaKomunikatID) FROM SEQ_ODBIORCAKOMUNIKAT;
CREATE INDEX IDX_ODBIORCAKOMUNIKAT_CID ON OdbiorcaKomunikat (CentralaID);

-- Vehicle-driver links.
CREATE TABLE PAutoKierowca (AutoID NUMBER(10), KierowcaID NUMBER(10));

-- Limits, with station identifiers; CentralaID the head-office limit.
CREATE TABLE Limity (
  ID                   NUMBER(10) PRIMARY KEY,
  TYP_JEDN_ODN         VARCHAR2(10),
  TYP_IL_WAR           VARCHAR2(10),
  LIMIT_JEDN_POCZ      NUMBER(14,4),
  LIMIT_JEDN_POZOSTALY NUMBER(14,4),
  LIMIT_MIES           NUMBER(14,4),
  LIMIT_TYG            NUMBER(14,4),
  LIMIT_DZIENNY        NUMBER(14,4),
  LIMIT_JEDNORAZOWY    NUMBER(14,4),
  KONTRAHID            NUMBER(10),
  AUTOID               NUMBER(10),
  KIEROWCAID           NUMBER(10),
  TYPPOZTOW            NUMBER(10),
  GRUPAPOZTOWID        NUMBER(10),
  POZTOWID             NUMBER(10),
  UZYTKOWNIKID         NUMBER(10),
  DATA_UTW             DATE,
  DATA_MOD             DATE,
  CENTRALAID           NUMBER(10)
);
CREATE SEQUENCE SEQ_LIMITY START WITH 1000 INCREMENT BY 1;
CREATE IDENTITY TRIGGER LIMITY_BI ON Limity (ID) FROM SEQ_LIMITY;

-- Payment terms in days.
CREATE TABLE TermPlat (Termin NUMBER(10));

-- Products of the station's suppliers (ordering service), with station
-- identifiers; GLOBAL_ID is the head-office row.
CREATE TABLE SUPPLIER_PRODUCT (
  ID               NUMBER(10) PRIMARY KEY,
  GLOBAL_ID        NUMBER(10),
  PRODUCT_ID       NUMBER(10),
  SUPPLIER_ID      NUMBER(10),
  MAIN             NUMBER(1),
  MINIMUM_QUANTITY NUMBER(14,4),
  CREATION_DATE    DATE,
  VERSION_DATE     DATE
);
CREATE SEQUENCE SEQ_SUPPLIER_PRODUCT START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER SUPPLIER_PRODUCT_BI ON SUPPLIER_PRODUCT (ID) FROM SEQ_SUPPLIER_PRODUCT;
-- ======================================================================
-- End of the counterparty exchange's station tables.
-- ======================================================================

-- ======================================================================
-- Station upgrade steps: every table, column, sequence and trigger the
-- steps touch, as a station of the version before the steps has them (the
-- steps add the rest). Columns the steps never name are ours, kept few.
-- Older insert triggers skip identifiers inserted by hand (ABOVE MAX).
-- ======================================================================

-- Columns of earlier tables that the steps read or change.
ALTER TABLE NaglTr ADD (KontrahID NUMBER(10), PlatnikID NUMBER(10), NIP VARCHAR2(20));
ALTER TABLE PozTow ADD (NAWAGE NUMBER(10) CONSTRAINT CHK_POZTOWNAWAGE CHECK (NAWAGE IN (0, 1)),
                        DoKuchni NUMBER(1) DEFAULT 0, CenaSprzedazy NUMBER(14) DEFAULT 0);

CREATE TABLE Sprz_Pozycje (
  ID       NUMBER(10) PRIMARY KEY,
  NaglTrID NUMBER(10),
  PozTowID NUMBER(10),
  Ilosc    NUMBER(14,4),
  Cena     NUMBER(14,4)
);
CREATE SEQUENCE SEQ_SPRZ_POZYCJE START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_SPRZ_POZYCJE_BINS ON Sprz_Pozycje (ID) FROM SEQ_SPRZ_POZYCJE ABOVE MAX;

CREATE TABLE Tank_TrLog (ID NUMBER(10) PRIMARY KEY, DATA_MODSTAN DATE);
CREATE TABLE Tank_Tr (ID NUMBER(10) PRIMARY KEY, WYDRUKPARAG VARCHAR2(255));

-- Users and actors (roles); Uprawnienia is the 404-byte rights set.
CREATE TABLE Uzytkownik (
  ID            NUMBER(10) PRIMARY KEY,
  AKTYWNY       NUMBER(1) DEFAULT 1,
  IDENTYFIKATOR VARCHAR2(40),
  IMIE          VARCHAR2(40),
  NAZWISKO      VARCHAR2(60),
  ACTORID       NUMBER(10),
  DATADEF       DATE,
  DATAUSUN      DATE,
  DATAHASLA     DATE,
  HASLO         VARCHAR2(50),
  MIEJSCOWOSC   VARCHAR2(60),
  KODPOCZT      VARCHAR2(10),
  ULICANR       VARCHAR2(100),
  TELEFON       VARCHAR2(40),
  PESEL         VARCHAR2(11),
  NIP           VARCHAR2(20),
  UPRAWNIENIA   BLOB,
  NRKASJERA     VARCHAR2(10),
  KONTOGOTOWKA  VARCHAR2(40),
  KONTOKREDYT   VARCHAR2(40),
  KASAID        NUMBER(10)
);
CREATE TABLE Aktor (
  ID          NUMBER(10) PRIMARY KEY,
  NAZWA       VARCHAR2(60),
  UPRAWNIENIA BLOB,
  AKTYWNY     NUMBER(1) DEFAULT 1
);

CREATE TABLE BarPozZam (
  ID       NUMBER(10) PRIMARY KEY,
  LP       NUMBER(5),
  Aktywna  NUMBER(1),
  ZamID    NUMBER(10),
  PozTowID NUMBER(10),
  Nazwa    VARCHAR2(200),
  Cecha1   NUMBER(10),
  Cecha2   NUMBER(10),
  Ilosc    NUMBER(14,4),
  Cena     NUMBER(14,4),
  WKuchni  NUMBER(1),
  NAWAGE   NUMBER(10)
);

-- Discounts as an older station keeps them: the name still in Nazwa.
CREATE TABLE Rabaty (
  ID                     NUMBER(10) PRIMARY KEY,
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
  CentralaID             NUMBER(10),
  DataOd                 DATE,
  DataDo                 DATE,
  Dni                    NUMBER(5),
  GodzOd                 DATE,
  GodzDo                 DATE,
  StacjaTyp              NUMBER(5),
  StacjaID               NUMBER(10),
  Nazwa                  VARCHAR2(200)
);
CREATE SEQUENCE SEQ_RABATY START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_RABATY_BINS ON Rabaty (ID) FROM SEQ_RABATY ABOVE MAX;

CREATE TABLE KuponyRabatowe (
  KuponyRabatoweID NUMBER(10) PRIMARY KEY,
  Kod              VARCHAR2(40),
  DataDodania      DATE,
  Kwota            NUMBER(14,4),
  DoWykorzystania  NUMBER(14,4)
);
CREATE SEQUENCE SEQ_KUPONYRABATOWE START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_KUPONYRABATOWE_BINS ON KuponyRabatowe (KuponyRabatoweID) FROM SEQ_KUPONYRABATOWE ABOVE MAX;

CREATE TABLE DispState (ID NUMBER(10) PRIMARY KEY, Stan NUMBER(5));
CREATE TABLE DispDesc (ID NUMBER(10) PRIMARY KEY, Nazwa VARCHAR2(40));

-- Document headers that gain the foreign-system status.
CREATE TABLE NaglDokPrzych (ID NUMBER(10) PRIMARY KEY, Data DATE);
CREATE TABLE NaglDokPrzychS (ID NUMBER(10) PRIMARY KEY, DataWyst DATE);
CREATE TABLE NaglDokKasa (ID NUMBER(10) PRIMARY KEY, Data DATE);
CREATE TABLE NaglKorPrzych (ID NUMBER(10) PRIMARY KEY, Data DATE);

CREATE TABLE Tank_MoneyArch (
  ID             NUMBER(10) PRIMARY KEY,
  Data           DATE,
  Money_WalutaID NUMBER(10),
  Operacja       NUMBER(5),
  TankTrID       NUMBER(10)
);

-- Changes of counterparties made at the station (the columns come with the steps).
CREATE TABLE DodKontrah (ID NUMBER(10) PRIMARY KEY);
CREATE SEQUENCE SEQ_DODKONTRAH START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_DODKONTRAH_BINS ON DodKontrah (ID) FROM SEQ_DODKONTRAH ABOVE MAX;

CREATE TABLE OperLog (ID NUMBER(10) PRIMARY KEY, Data DATE, Opis VARCHAR2(200));
CREATE TABLE OdczytyZbiornikiSondy (ID NUMBER(10) PRIMARY KEY, PRODID NUMBER(5), Poziom NUMBER(10,2));

-- Stock-taking tables of version 2.118.
CREATE TABLE RemNagl (ID NUMBER(10) PRIMARY KEY, Data DATE);
CREATE TABLE RemStanPoliczony (ID NUMBER(10) PRIMARY KEY, RemNaglID NUMBER(10), PozTowID NUMBER(10), Ilosc NUMBER(14,4));
CREATE TABLE RemPlikPoz (ID NUMBER(10) PRIMARY KEY, RemPlikNaglID NUMBER(10), KodKresk VARCHAR2(40), Ilosc NUMBER(14,4));

-- Card-terminal transactions, fuellings and their archive.
CREATE TABLE Tank_EftPosTr (ID NUMBER(10) PRIMARY KEY, Kwota NUMBER(14,4));
CREATE TABLE Tankowania (ID NUMBER(10) PRIMARY KEY, Ilosc NUMBER(10,4), NrDystr NUMBER(5));
CREATE TABLE TankArch (ID NUMBER(10) PRIMARY KEY, POZTRSPRZID NUMBER(10));

CREATE TABLE PayTermTr (
  ID              NUMBER(10) PRIMARY KEY,
  DOCID           NUMBER(10),
  TABLEDOK        NUMBER(5),
  ISSUEDATE       DATE,
  TRANSACTIONTYPE NUMBER(5),
  WORKSTATIONID   NUMBER(10),
  WORKERID        NUMBER(10),
  AMOUNT          NUMBER(14,4)
);
CREATE TABLE PayTermTrDCC (
  ID         NUMBER(10) PRIMARY KEY,
  PayTermTrID NUMBER(10),
  Text1      VARCHAR2(100),
  Text2      VARCHAR2(100),
  MarkUpText VARCHAR2(100),
  MarkUpInfo VARCHAR2(100)
);
CREATE TABLE PayTermConfiguration (
  ID              NUMBER(10) PRIMARY KEY,
  ACTIVE          NUMBER(1),
  TERMINALNAME    VARCHAR2(100),
  USETERMINALNAME NUMBER(1),
  PAYMENTMETHODID NUMBER(10),
  WORKSTATIONID   NUMBER(10),
  WORKERID        VARCHAR2(40),
  CANCELENABLED   NUMBER(1),
  WITHOUTPRINT    NUMBER(1)
);
CREATE SEQUENCE SEQ_PAYTERMCONFIGURATION START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_PAYTERMCONFIGURATION_BINS ON PayTermConfiguration (ID) FROM SEQ_PAYTERMCONFIGURATION;

-- Bookkeeping export.
CREATE TABLE JournalEntry (ID NUMBER(10) PRIMARY KEY, DocId NUMBER(10), DocType NUMBER(5), EntryType NUMBER(5));
CREATE TABLE JournalEntryLine (
  ID             NUMBER(10) PRIMARY KEY,
  JournalEntryID NUMBER(10),
  Debit          NUMBER(14,2),
  Credit         NUMBER(14,2)
);

CREATE TABLE PrintLabels (ID NUMBER(10) PRIMARY KEY, PozTowID NUMBER(10));
CREATE TABLE Zbiornik (ID NUMBER(10) PRIMARY KEY, Nazwa VARCHAR2(40));

-- Tables whose insert triggers the steps replace (older triggers first).
CREATE TABLE Log (ID NUMBER(10) PRIMARY KEY, Data DATE, Opis VARCHAR2(200));
CREATE SEQUENCE SEQ_LOG START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_LOG_BINS ON Log (ID) FROM SEQ_LOG ABOVE MAX;
CREATE TABLE TransNaKarte (ID NUMBER(10) PRIMARY KEY, KodKreskowyID NUMBER(10), Data DATE);
CREATE SEQUENCE SEQ_TRANSNAKARTE START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_TRANSNAKARTE_BINS ON TransNaKarte (ID) FROM SEQ_TRANSNAKARTE ABOVE MAX;
CREATE TABLE NaglTrQMV (ID NUMBER(10) PRIMARY KEY, NaglTrID NUMBER(10));
CREATE SEQUENCE SEQ_NAGLTRQMV START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_NAGLTRQMV_BINS ON NaglTrQMV (ID) FROM SEQ_NAGLTRQMV ABOVE MAX;
CREATE TABLE PozDokRapD5 (ID NUMBER(10) PRIMARY KEY, NaglRapD5ID NUMBER(10));
CREATE SEQUENCE SEQ_POZDOKRAPD5 START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_POZDOKRAPD5_BINS ON PozDokRapD5 (ID) FROM SEQ_POZDOKRAPD5 ABOVE MAX;
CREATE TABLE PozTrPozMag (ID NUMBER(10) PRIMARY KEY, NaglTrID NUMBER(10));
CREATE SEQUENCE SEQ_POZTRPOZMAG START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_POZTRPOZMAG_BINS ON PozTrPozMag (ID) FROM SEQ_POZTRPOZMAG ABOVE MAX;
CREATE TABLE PozTrSprz (ID NUMBER(10) PRIMARY KEY, NaglTrID NUMBER(10));
CREATE SEQUENCE SEQ_POZTRSPRZ START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_POZTRSPRZ_BINS ON PozTrSprz (ID) FROM SEQ_POZTRSPRZ ABOVE MAX;
CREATE TABLE KontrolOperacje (ID NUMBER(10) PRIMARY KEY, Data DATE);
CREATE SEQUENCE SEQ_KONTROLOPERACJE START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_KONTROLOPERACJE_BINS ON KontrolOperacje (ID) FROM SEQ_KONTROLOPERACJE ABOVE MAX;
CREATE TABLE PozDokPrzychS (ID NUMBER(10) PRIMARY KEY, NaglDokPrzychSID NUMBER(10));
CREATE SEQUENCE SEQ_POZDOKPRZYCHS START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_POZDOKPRZYCHS_BINS ON PozDokPrzychS (ID) FROM SEQ_POZDOKPRZYCHS ABOVE MAX;
CREATE TABLE PozMagSRef (ID NUMBER(10) PRIMARY KEY, PozMagSID NUMBER(10));
CREATE SEQUENCE SEQ_POZMAGSREF START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER TRIG_POZMAGSREF_BINS ON PozMagSRef (ID) FROM SEQ_POZMAGSREF ABOVE MAX;
-- Stock positions: the identifier trigger comes with the steps.
CREATE TABLE PozMagS (PozMagSID NUMBER(10) PRIMARY KEY, PozTowID NUMBER(10), Ilosc NUMBER(14,4));
CREATE SEQUENCE SEQ_POZMAGS START WITH 1 INCREMENT BY 1;
-- ======================================================================
-- End of the upgrade steps' station tables.
-- ======================================================================

-- Card-programme tables of the payment terminal, filled by the login-time
-- import. Column sizes follow the import files' fields.
CREATE TABLE GrProdVJQ (
  NrGrupy NUMBER(3),
  DataPocz DATE,
  DataKoniec DATE,
  Opis VARCHAR2(24),
  Punkty NUMBER(5)
);
CREATE TABLE ProdVJQ (
  EAN VARCHAR2(13),
  NrGrupy NUMBER(3)
);
CREATE TABLE GrupFlot (
  KodGrupy NUMBER(10),
  WymaganyNrRej NUMBER(10),
  EAN VARCHAR2(13),
  Rabat NUMBER(10,2)
);
CREATE TABLE BankVJQ (
  PrefixOd VARCHAR2(19),
  PrefixDo VARCHAR2(19),
  EAN VARCHAR2(13),
  GrupaProd VARCHAR2(10),
  Dzielnik VARCHAR2(10),
  IloscPunktow VARCHAR2(10),
  SposobZaokraglania VARCHAR2(20)
);

-- Loyalty-card personalisation requests collected at the station (Typ "P"
-- or "R"); the export to the card programme sets Exported to 1.
CREATE TABLE PersVJQ (
  Typ VARCHAR2(1) NOT NULL,
  Exported NUMBER(1),
  Data DATE,
  NrKarty VARCHAR2(20),
  Tytul VARCHAR2(20),
  Imie VARCHAR2(40),
  Nazwisko VARCHAR2(60),
  Plec VARCHAR2(1),
  DataUr DATE,
  UlicaNumer VARCHAR2(60),
  KodPoczt VARCHAR2(10),
  Miejscowosc VARCHAR2(60),
  NrTelefonu VARCHAR2(40),
  NrTelKom VARCHAR2(40),
  NIP VARCHAR2(40),
  BladZapisu NUMBER(1)
);
CREATE INDEX IDX_PERSVJQ_TYP ON PersVJQ (Typ, Exported);

-- ======================================================================
-- Cash reports, payment forms of documents and counterparty records.
-- ======================================================================

-- Tills.
CREATE TABLE Kasa (
  ID    NUMBER(10) PRIMARY KEY,
  Nazwa VARCHAR2(40)
);

-- Cash reports of a till: the period DataOd..DataDo, the cash in the till
-- at its end (Gotowka, fixed-point) and a state bit set (Stan).
CREATE TABLE NaglRapKas (
  NaglRapKasID NUMBER(10) PRIMARY KEY,
  KasaID       NUMBER(10) NOT NULL,
  UzytkownikID NUMBER(10),
  DataOd       DATE,
  DataDo       DATE,
  NrDok        VARCHAR2(40),
  Gotowka      NUMBER(16,4) DEFAULT 0,
  Stan         NUMBER(10) DEFAULT 0
);
CREATE SEQUENCE SEQ_NAGLRAPKAS START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER NAGLRAPKAS_BI ON NaglRapKas (NaglRapKasID) FROM SEQ_NAGLRAPKAS;
CREATE INDEX IDX_NAGLRAPKAS_KASA ON NaglRapKas (KasaID, DataDo);

-- Currencies (WalutaID 0 is the home currency, "PLN").
CREATE TABLE Waluta (
  WalutaID NUMBER(10) PRIMARY KEY,
  Skrot    VARCHAR2(10),
  Nazwa    VARCHAR2(40)
);

-- Foreign cash counted at the end of a cash report, per currency and rate
-- (ID is ours).
CREATE TABLE PozRapKasWal (
  ID           NUMBER(10) PRIMARY KEY,
  NaglRapKasID NUMBER(10) NOT NULL,
  WalutaID     NUMBER(10) NOT NULL,
  Ilosc        NUMBER(16,4) DEFAULT 0,
  Kurs         NUMBER(16,4) DEFAULT 0
);
CREATE SEQUENCE SEQ_POZRAPKASWAL START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER POZRAPKASWAL_BI ON PozRapKasWal (ID) FROM SEQ_POZRAPKASWAL;

-- Cash-in (TypDok 9) and cash-out (TypDok 8) documents of a till (the
-- table exists above with its key and date). Amounts in grosze. StanDok bit
-- 1 marks a cancelled document; RodzajTransakcji 'C' a cash-back, 'Z' a
-- card payment.
ALTER TABLE NaglDokKasa ADD (
  TypDok NUMBER(5), NrDok VARCHAR2(40), KasaID NUMBER(10), KontrahNazwa VARCHAR2(200), NIP VARCHAR2(50),
  KwotaRazem NUMBER(14) DEFAULT 0, StanDok NUMBER(10) DEFAULT 0, RodzajTransakcji VARCHAR2(1)
);
CREATE INDEX IDX_NAGLDOKKASA_KASA ON NaglDokKasa (KasaID, Data);
CREATE TABLE PozDokKasa (
  ID        NUMBER(10) PRIMARY KEY,
  NaglDokID NUMBER(10) NOT NULL,
  Nazwa     VARCHAR2(200),
  Kwota     NUMBER(14) DEFAULT 0
);
CREATE SEQUENCE SEQ_POZDOKKASA START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER POZDOKKASA_BI ON PozDokKasa (ID) FROM SEQ_POZDOKKASA;
CREATE INDEX IDX_POZDOKKASA_NAGL ON PozDokKasa (NaglDokID);

-- Foreign currency bought (Przych) and sold (Rozch) at a till; Zostalo is
-- what is left of a purchase. Quantities fixed-point, rates floating. The
-- document, its line and the user are those of the cash document that
-- moved the currency.
CREATE TABLE WalutaPrzych (
  WalutaPrzychID NUMBER(10) PRIMARY KEY,
  KasaID         NUMBER(10) NOT NULL,
  WalutaID       NUMBER(10) NOT NULL,
  Data           DATE NOT NULL,
  Ilosc          NUMBER(16,4) DEFAULT 0,
  Kurs           FLOAT DEFAULT 0,
  Zostalo        NUMBER(16,4) DEFAULT 0,
  DokID          NUMBER(10),
  TypDokID       NUMBER(10),
  UserID         NUMBER(10),
  PozDokID       NUMBER(10)
);
CREATE SEQUENCE SEQ_WALUTAPRZYCH START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER WALUTAPRZYCH_BI ON WalutaPrzych (WalutaPrzychID) FROM SEQ_WALUTAPRZYCH;
CREATE INDEX IDX_WALUTAPRZYCH_DOK ON WalutaPrzych (DokID, TypDokID);
CREATE TABLE WalutaRozch (
  WalutaRozchID NUMBER(10) PRIMARY KEY,
  KasaID        NUMBER(10) NOT NULL,
  WalutaID      NUMBER(10) NOT NULL,
  Data          DATE NOT NULL,
  Ilosc         NUMBER(16,4) DEFAULT 0,
  Kurs          FLOAT DEFAULT 0,
  DokID         NUMBER(10),
  TypDokID      NUMBER(10),
  UserID        NUMBER(10),
  PozDokID      NUMBER(10)
);
CREATE SEQUENCE SEQ_WALUTAROZCH START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER WALUTAROZCH_BI ON WalutaRozch (WalutaRozchID) FROM SEQ_WALUTAROZCH;
CREATE INDEX IDX_WALUTAROZCH_DOK ON WalutaRozch (DokID, TypDokID);

-- Cash moved from till KasaIDOD to till KasaIDDO by user UzytkownikID;
-- Kwota fixed-point.
CREATE TABLE PrzesMK (
  ID           NUMBER(10) PRIMARY KEY,
  Data         DATE NOT NULL,
  NrDok        VARCHAR2(40),
  Kwota        NUMBER(16,4) DEFAULT 0,
  KasaIDOD     NUMBER(10),
  KasaIDDO     NUMBER(10),
  UzytkownikID NUMBER(10)
);
CREATE SEQUENCE SEQ_PRZESMK START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER PRZESMK_BI ON PrzesMK (ID) FROM SEQ_PRZESMK;

-- The till of a sales document (our column).
ALTER TABLE NaglDokRozch ADD (KasaID NUMBER(10));

-- Receipt lines of sales transactions (the table exists above; these
-- columns are ours): the line, the document type (12 receipt, 31 cancelled
-- receipt), date and till.
ALTER TABLE PozTrSprz ADD (PozDokRozchID NUMBER(10), TypDok NUMBER(5), Data DATE, KasaID NUMBER(10));

-- Payments of sales transactions and documents, one row per document and
-- payment form, as the view FPL shows them. The station program builds the
-- view over its document tables; here they are one table of our own
-- (FPLPlatnosc). Kwota is fixed-point; NrDok empty for an unfinished
-- document; StanDokumentu the document's state bits (16777216: a cash
-- delivery note); DotyczyTypDok the type an invoice was issued for.
CREATE TABLE FPLPlatnosc (
  TypDok        NUMBER(5) NOT NULL,
  NrTransakcji  NUMBER(10),
  NrDok         VARCHAR2(40),
  Data          DATE,
  KasaID        NUMBER(10),
  KontrahID     NUMBER(10),
  DotyczyTypDok NUMBER(5) DEFAULT 0,
  StanDokumentu NUMBER(10) DEFAULT 0,
  FormaPLID     NUMBER(10) NOT NULL,
  Kwota         NUMBER(16,4) DEFAULT 0,
  TerminPL      NUMBER(5) DEFAULT 0
);
CREATE INDEX IDX_FPLPLATNOSC_TR ON FPLPlatnosc (TypDok, NrTransakcji);
CREATE INDEX IDX_FPLPLATNOSC_DATA ON FPLPlatnosc (KasaID, Data);
CREATE VIEW FPL AS SELECT * FROM FPLPlatnosc;

-- Lines of sales documents in the second line table (same columns as the
-- first one needs for the line lists).
CREATE TABLE PozDokRozchQMV (
  ID             NUMBER(10) PRIMARY KEY,
  NaglDokRozchID NUMBER(10)
);

-- ======================================================================
-- Fleet refuelling statements, receipt-invoices and internal issues.
-- ======================================================================

-- Issue documents of fleet refuellings: odometer, route card, the driver,
-- vehicle and department (KontoID) of the refuelling and the card numbers
-- it was paid with.
ALTER TABLE NaglDokRozch ADD (
  LicznikKM NUMBER(10), KartaDrogowa VARCHAR2(40), IDKierowca NUMBER(10), IDAuto NUMBER(10),
  KontoID NUMBER(10), NrKartaKierowca VARCHAR2(20), NrKartaAuto VARCHAR2(22)
);
-- PozTransakcID is the sale line (PozTrSprz) behind a document line.
ALTER TABLE PozDokRozch ADD (PozTransakcID NUMBER(10));
-- NazwaSkr is the short name the whole-litre statements print; IndTow the
-- goods index.
ALTER TABLE PozTow ADD (NazwaSkr VARCHAR2(40), IndTow VARCHAR2(40));
-- The fleet order number of an archived fuelling.
ALTER TABLE TankArch ADD (BOZLECENIE VARCHAR2(40));

-- Internal issues (TypDok 4) and their corrections: the recipient as the
-- document keeps it, cost-centre fields, the issuing user and warehouse
-- branch, and DodID, the additional-data row of a correction.
ALTER TABLE NaglDokRozch ADD (
  TypTransakcji VARCHAR2(7), KodKoszt VARCHAR2(15), RodzKoszt VARCHAR2(15), MPK VARCHAR2(10),
  UzytkownikID NUMBER(10), OdbiorcaDok VARCHAR2(33), KontrahNazwa VARCHAR2(123), NIP VARCHAR2(20),
  Regon VARCHAR2(20), UlicaNumer VARCHAR2(53), KodPoczt VARCHAR2(6), Miejscowosc VARCHAR2(40),
  Poczta VARCHAR2(25), NumerRej VARCHAR2(18), OddzialMagazynID NUMBER(10), DodID NUMBER(10)
);
-- Lp is the line number; JedSprzedID the sale unit (Miary); RabatProc 1
-- marks a percentage discount, RabatWartosc its value in hundredths.
ALTER TABLE PozDokRozch ADD (
  Lp NUMBER(5), PozTowNazwa VARCHAR2(200), JedSprzedID NUMBER(10), RabatProc NUMBER(5), RabatWartosc NUMBER(14)
);
-- Sale lines: Numer is the transaction number, HalaNr the shop hall.
ALTER TABLE PozTrSprz ADD (
  Numer NUMBER(10), TypTransakcji VARCHAR2(7), UzytkownikID NUMBER(10), HalaNr VARCHAR2(10)
);
-- The stock batches (PozMag) a sale line took, Ilosc in sale units.
ALTER TABLE PozTrPozMag ADD (PozTrSprzID NUMBER(10), PozMagID NUMBER(10), Ilosc NUMBER(14,4));
-- The loyalty card of a sale (the points it earned are in the loyalty block).
ALTER TABLE NaglTr ADD (loyaltyCardNr VARCHAR2(40));

-- Receipts printed on the invoice layout: the buyer of a sale transaction
-- (Odbiorca the recipient's name, NrRej the vehicle), the same in the QMV
-- register, whose sale and document lines have tables of their own. HalaNr
-- is the shop hall, as the upgrade steps create it.
ALTER TABLE NaglTr ADD (NrRej VARCHAR2(18), Odbiorca VARCHAR2(60), HalaNr NUMBER(2));
ALTER TABLE NaglTrQMV ADD (NrRej VARCHAR2(18), Odbiorca VARCHAR2(60), KontrahID NUMBER(10), HalaNr VARCHAR2(10));
CREATE TABLE PozTrSprzQMV (
  ID            NUMBER(10) PRIMARY KEY,
  Numer         NUMBER(10),
  Data          DATE,
  TypTransakcji VARCHAR2(7),
  UzytkownikID  NUMBER(10)
);
ALTER TABLE PozDokRozchQMV ADD (
  NaglTrID NUMBER(10), PozTransakcID NUMBER(10), PozTowID NUMBER(10), Lp NUMBER(5), PozTowNazwa VARCHAR2(200),
  Ilosc NUMBER, CenaJed NUMBER(14), Kwota NUMBER(14), VATWartProc NUMBER(6), VATSymbol VARCHAR2(5),
  JedSprzedID NUMBER(10), RabatProc NUMBER(5), RabatWartosc NUMBER(14)
);
-- SWW, the statistical classification of goods printed on invoices.
ALTER TABLE PozTow ADD (SWW VARCHAR2(20));

-- Additional data of a document; ID is the document's (or, for a
-- correction, its DodID).
CREATE TABLE DodNagRozch (
  ID                 NUMBER(10) PRIMARY KEY,
  Uwagi              VARCHAR2(200),
  Uwagi1             VARCHAR2(200),
  Uwagi2             VARCHAR2(200),
  NrDowoduTozsamosci VARCHAR2(40),
  NrWiniety          VARCHAR2(40)
);
-- Units of measure.
CREATE TABLE Miary (ID NUMBER(10) PRIMARY KEY, NazwaSkr VARCHAR2(20));
-- Warehouse branches.
CREATE TABLE OddzialMagazyn (ID NUMBER(10) PRIMARY KEY, NazwaSkr VARCHAR2(40), Symbol VARCHAR2(20), Kod VARCHAR2(20));
-- Correction reasons of issued documents, by document.
CREATE TABLE Doc_Out_Corr_Dict (Doc_Id NUMBER(10) PRIMARY KEY, Dict_Name VARCHAR2(100));
-- Stock batches and the purchase lines they came from. Purchase quantities
-- (Ilosc, in purchase units) and their sale-unit equivalent (IloscSprz);
-- CenaJed is the net unit price in grosze. ZakupNetto (our choice: złoty
-- with four decimals) is the net purchase value of the IloscPoKSprz sale
-- units left after a purchase correction (0: none).
CREATE TABLE PozMag (ID NUMBER(10) PRIMARY KEY, PozDokPrzychID NUMBER(10));
CREATE TABLE PozDokPrzych (
  ID           NUMBER(10) PRIMARY KEY,
  JedZakID     NUMBER(10),
  Ilosc        NUMBER(14,4),
  IloscSprz    NUMBER(14,4),
  CenaJed      NUMBER(14),
  IloscPoKSprz NUMBER(14,4) DEFAULT 0,
  ZakupNetto   NUMBER(16,4) DEFAULT 0
);
-- Purchase corrections booked for an issue line: the purchase value
-- (złoty, four decimals) of the IloscPrzedK purchase units before it.
CREATE TABLE PozKorPrzych (
  ID             NUMBER(10) PRIMARY KEY,
  PozDokRozchID  NUMBER(10),
  PozDokPrzychID NUMBER(10),
  ZakupNetto     NUMBER(16,4),
  IloscPrzedK    NUMBER(14,4)
);
-- Links between documents: record ID_Rec of table ID_Typ refers to record
-- ID_RecDotyczy of table ID_TypDotyczy (18 sales documents, 103 receipts).
CREATE TABLE RefDok (
  ID            NUMBER(10) PRIMARY KEY,
  ID_Typ        NUMBER(5),
  ID_Rec        NUMBER(10),
  ID_TypDotyczy NUMBER(5),
  ID_RecDotyczy NUMBER(10)
);

-- ======================================================================
-- Sales-document statements and the small printouts of sales documents.
-- ======================================================================

-- The statements and small printouts read the document copies of the
-- counterparty and vehicle, the line and sale-line columns, units of
-- measure, remarks and document links of the blocks above; besides them:
-- JedSprzedID, the sale unit of a product (Miary).
ALTER TABLE PozTow ADD (JedSprzedID NUMBER(10));
-- The dispenser and hose a fuel sale was drawn from.
ALTER TABLE TankArch ADD (NrDystr NUMBER(5), WazID NUMBER(5));
-- Document links are looked up by the referring record (18 a document, 103
-- a receipt by its number).
CREATE INDEX IDX_REFDOK_REC ON RefDok (ID_Rec, ID_Typ);

-- A payment of a sales document names the document (ID) and the VAT part
-- of its amount, which the statements by payment form print.
ALTER TABLE FPLPlatnosc ADD (ID NUMBER(10), KwotaVAT NUMBER(16,4) DEFAULT 0);

-- ======================================================================
-- Document numbering.
-- ======================================================================

-- Counters: one current row (STAN 0) per document type and subtype, and for
-- yearly numbering (RODZAJ 0) one archived row (STAN 1) per past year.
-- DokBaseNr is the last number given. Widths are ours: DOKNR holds a
-- formatted number (at most 20 characters), PATTERN a number pattern.
CREATE TABLE DokNrGnr (
  ID        NUMBER(10) PRIMARY KEY,
  DokTyp    NUMBER(10) NOT NULL,
  DokSubTyp NUMBER(10) NOT NULL,
  DokBaseNr NUMBER(10) DEFAULT 0 NOT NULL,
  ROK       NUMBER(4),
  MIESIAC   NUMBER(2),
  RODZAJ    NUMBER(1) DEFAULT 0,
  DOKNR     VARCHAR2(20),
  STAN      NUMBER(1) DEFAULT 0 NOT NULL,
  PATTERN   VARCHAR2(40)
);
CREATE SEQUENCE SEQ_DOKNRGNR START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER DOKNRGNR_BI ON DokNrGnr (ID) FROM SEQ_DOKNRGNR;
-- Two stations creating a counter at once must not make two: one current
-- row per type and subtype, one archived row per type, subtype and year.
CREATE UNIQUE INDEX UQ_DOKNRGNR ON DokNrGnr (DokTyp, DokSubTyp, STAN, CASE WHEN STAN = 1 THEN ROK ELSE 0 END);

-- ======================================================================
-- Loyalty points and the small printouts of tanks, deliveries and prizes.
-- ======================================================================

-- Points rules: TABLEID 2 a product, 3 a product group, 102 a product kind
-- (RECID then a kind bit). TYPPKT 1 one point per PUNKTY units, 2 one point
-- per PUNKTY of money, other: PUNKTY points per unit. Dates 0 are not set.
CREATE TABLE KELTPKT (
  KELTPKTID  NUMBER(10) PRIMARY KEY,
  KELTPKTAKT NUMBER(1) DEFAULT 1,
  TABLEID    NUMBER(10) NOT NULL,
  RECID      NUMBER(10) NOT NULL,
  PUNKTY     NUMBER(10) DEFAULT 0,
  TYPPKT     NUMBER(5) DEFAULT 0,
  DATAOD     DATE,
  DATADO     DATE,
  DATAH      DATE
);
CREATE SEQUENCE SEQ_KELTPKT START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER KELTPKT_BI ON KELTPKT (KELTPKTID) FROM SEQ_KELTPKT;

-- Card balances. The balance update tells a refused duplicate key apart, so
-- a card number has one row.
CREATE TABLE KeltPktKarta (
  KELTPKTKARTAID NUMBER(10) PRIMARY KEY,
  KONTRAHID      NUMBER(10),
  NRKARTY        VARCHAR2(30) NOT NULL,
  PUNKTY         NUMBER(10) DEFAULT 0
);
CREATE SEQUENCE SEQ_KELTPKTKARTA START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER KELTPKTKARTA_BI ON KeltPktKarta (KELTPKTKARTAID) FROM SEQ_KELTPKTKARTA;
CREATE UNIQUE INDEX UQ_KELTPKTKARTA_NR ON KeltPktKarta (NRKARTY);

CREATE TABLE KeltPktNagroda (
  KELTPKTNAGRODAID NUMBER(10) PRIMARY KEY,
  NAGRODAAKT       NUMBER(1) DEFAULT 1,
  NAZWANAGRODY     VARCHAR2(100),
  PUNKTY           NUMBER(10) DEFAULT 0
);
CREATE SEQUENCE SEQ_KELTPKTNAGRODA START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER KELTPKTNAGRODA_BI ON KeltPktNagroda (KELTPKTNAGRODAID) FROM SEQ_KELTPKTNAGRODA;

-- Prize-issue documents; STANDOKWYD bit 1 marks a cancelled one.
CREATE TABLE KeltPktWydanie (
  KELTPKTWYDANIEID NUMBER(10) PRIMARY KEY,
  NRDOK            VARCHAR2(30),
  STANDOKWYD       NUMBER(10) DEFAULT 0,
  DATAWYD          DATE,
  KONTRAHID        NUMBER(10),
  NRKARTY          VARCHAR2(30),
  UZYTKOWNIKID     NUMBER(10),
  NAGRODAID        NUMBER(10),
  NAZWANAGRODY     VARCHAR2(100),
  ODBIORCADOK      VARCHAR2(40),
  ILOSC            NUMBER(10) DEFAULT 0,
  PUNKTY           NUMBER(10) DEFAULT 0
);
CREATE SEQUENCE SEQ_KELTPKTWYDANIE START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER KELTPKTWYDANIE_BI ON KeltPktWydanie (KELTPKTWYDANIEID) FROM SEQ_KELTPKTWYDANIE;

-- Points granted for a sale.
ALTER TABLE NaglTr ADD (KeltPunkty NUMBER(10) DEFAULT 0);

-- The head-office copies of products and groups the head-office rule list
-- names (station columns as the head office has them; widths are ours).
CREATE TABLE POZTOWAkt (
  PozTowID NUMBER(10) PRIMARY KEY,
  nazwa    VARCHAR2(200)
);
CREATE TABLE POZTOWGRUPA (
  PozTowGrupaID NUMBER(10) PRIMARY KEY,
  nazwa         VARCHAR2(100)
);

-- Tank-probe readings: one row per tank and reading. Levels and volumes are
-- in hundredths, as the probes report them; column widths are ours.
CREATE TABLE Magazyny (
  ID     NUMBER(10) PRIMARY KEY,
  Nazwa  VARCHAR2(100),
  Nr     NUMBER(10),
  Symbol VARCHAR2(20)
);
ALTER TABLE Zbiornik ADD (PozTowID NUMBER(10));
CREATE TABLE SONDAINVENTORY (
  ID          NUMBER(10) PRIMARY KEY,
  MagID       NUMBER(10),
  ZbID        NUMBER(10),
  Data        DATE,
  Temperature NUMBER(14),
  Height      NUMBER(14),
  Water       NUMBER(14),
  Volume      NUMBER(14),
  TCVolume    NUMBER(14),
  WaterVol    NUMBER(14),
  Ullage      NUMBER(14)
);
CREATE SEQUENCE SEQ_SONDAINVENTORY START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER SONDAINVENTORY_BI ON SONDAINVENTORY (ID) FROM SEQ_SONDAINVENTORY;

-- Raw-material stock receipts: the header, its extra header
-- (DodNaglDokPrzychS: the purchase invoice it came with and Uwagi, its
-- note), its lines with purchase and sale units and VAT rates. VATSymbol is
-- the rate bit. Purchase prices, values and VAT are in złoty with four
-- decimals, as are quantities. Names of the unit and rate tables and of
-- their key columns are ours.
ALTER TABLE NaglDokPrzychS ADD (NrDok VARCHAR2(40), TypDok NUMBER(5), KontrahentID NUMBER(10));
CREATE TABLE DodNaglDokPrzychS (
  NaglDokPrzychSID NUMBER(10) PRIMARY KEY,
  NrFV             VARCHAR2(40),
  DataWystDokZak   DATE,
  Uwagi            VARCHAR2(200)
);
CREATE TABLE Jm (
  ID       NUMBER(10) PRIMARY KEY,
  NazwaSkr VARCHAR2(10)
);
CREATE TABLE VAT (
  ID         NUMBER(10) PRIMARY KEY,
  VATSymbol  NUMBER(10),
  VATProcent NUMBER(6,2)
);
ALTER TABLE PozDokPrzychS ADD (PozTowID NUMBER(10), JmZakID NUMBER(10), JmSprzID NUMBER(10), VATID NUMBER(10),
                               Ilosc NUMBER(14,4), IloscSprz NUMBER(14,4), CenaZak NUMBER(14,4),
                               WartZak NUMBER(14,4), VATZak NUMBER(14,4));

-- ======================================================================
-- Foreign-currency positions and cash transfers between tills.
-- ======================================================================

-- Which receipt batch fed which issue (the batches and issues are in the
-- cash-report block).
CREATE TABLE WalutaPrzychRozch (
  WALUTAPRZYCHROZCHID NUMBER(10) PRIMARY KEY,
  WALUTAPRZYCHID      NUMBER(10) NOT NULL,
  WALUTAROZCHID       NUMBER(10) NOT NULL,
  ILOSC               NUMBER(16,4)
);
CREATE SEQUENCE SEQ_WALUTAPRZYCHROZCH START WITH 1 INCREMENT BY 1;
CREATE IDENTITY TRIGGER WALUTAPRZYCHROZCH_BI ON WalutaPrzychRozch (WALUTAPRZYCHROZCHID) FROM SEQ_WALUTAPRZYCHROZCH;
CREATE INDEX IX_WALUTAPRZYCHROZCH_P ON WalutaPrzychRozch (WALUTAPRZYCHID);
