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
