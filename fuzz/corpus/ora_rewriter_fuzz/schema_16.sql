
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
