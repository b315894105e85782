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
