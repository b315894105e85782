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
