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
