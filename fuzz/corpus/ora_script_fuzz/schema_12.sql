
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
