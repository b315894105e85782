-- Head-office database: what the plug-in frame needs. Later changes add their tables.
-- Run with: tarvdb run ADDRESS USER schema/headoffice.sql
-- DUAL, the dictionary views and the sequence table come with every schema
-- file; sequences and identifier triggers are declared here in the layer's forms.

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
CREATE OR REPLACE NATIVE TRIGGER NAGLDOKSTACJA_AD AFTER DELETE ON NaglDokStacja
BEGIN
  DELETE FROM PozDokStacja WHERE NaglDokStacjaID = OLD.NaglDokStacjaID;
  DELETE FROM FormaPlDokStacja WHERE NaglDokStacjaID = OLD.NaglDokStacjaID;
END;
/
-- ======================================================================
-- End of the sales-report export's head-office tables.
-- ======================================================================
