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
