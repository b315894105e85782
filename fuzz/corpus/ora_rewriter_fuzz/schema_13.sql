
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
