
-- The two roots every registry view starts from.
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE) VALUES (0, 100, 0, 'K', 'GLOBAL', 'N');
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE) VALUES (0, 100, 0, 'K', 'WORKSTATIONS', 'N');

-- Schema version: one row. 2.126 is the newest version the upgrade steps know.
CREATE TABLE TablesVer (
  MAJVERSION NUMBER(10),
  MINVERSION NUMBER(10)
);
INSERT INTO TablesVer (MAJVERSION, MINVERSION) VALUES (2, 126);

-- ======================================================================
-- Sales-report export: the station tables it reads and the report marks
-- it writes. Amounts are integers in grosze, fuel quantities in
-- hundredths, rates (VATWartProc) in hundredths of a percent.
-- ======================================================================

-- Cash (D5) reports. Stan is a bit set: value 1 marks a report already
-- sent to the head office. TypRap 1 is the D5 report.
CREATE TABLE NaglRapD5 (
  ID     NUMBER(10) PRIMARY KEY,
  TypRap NUMBER(5) NOT NULL,
  Numer  NUMBER(10),
  DataOd DATE NOT NULL,
  DataDo DATE NOT NULL,
  Stan   NUMBER(10) DEFAULT 0 NOT NULL
);
