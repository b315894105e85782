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
