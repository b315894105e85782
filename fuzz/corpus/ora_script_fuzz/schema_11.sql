
CREATE TABLE TablesVer (
  MAJVERSION NUMBER(10),
  MINVERSION NUMBER(10)
);
INSERT INTO TablesVer (MAJVERSION, MINVERSION) VALUES (2, 126);

-- Stations known to the head office. StacjaKom is stamped with the head
-- office's SYSDATE whenever a station connects; Nazwa is our own column.
CREATE TABLE Stacja (
  StacjaID  NUMBER(10) PRIMARY KEY,
  Nazwa     VARCHAR2(100),
  StacjaKom DATE
);

-- Run status: one row per station and plug-in (DLLID 1 counterparty
-- exchange, 10 sales-report export).
CREATE TABLE Synch (
  StacjaID NUMBER(10) NOT NULL,
  DLLID    NUMBER(10) NOT NULL,
  DataWyk  DATE,
  Info     VARCHAR2(4000),
  Status   NUMBER(5)
);
CREATE INDEX IDX_SYNCH_STACJA ON Synch (StacjaID, DLLID);
