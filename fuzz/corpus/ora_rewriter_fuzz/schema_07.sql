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
