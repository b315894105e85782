-- Demo data of the head office that station 12 ("Stacja Paliw Lipowa",
-- schema/demo/station.sql) reports to. Load it after schema/headoffice.sql:
--   tarvdb run ADDRESS USER schema/headoffice.sql schema/demo/headoffice.sql
--
-- The head office knows two stations and the counterparties of station 12;
-- it holds no sales report or document of station 12 yet. Dates are
-- relative to the database clock at loading time.

-- Stations, with the time each last connected.
INSERT INTO Stacja (StacjaID, Nazwa, StacjaKom) VALUES (8, 'Stacja Paliw Brzozowa', SYSDATE - 2 / 24.0);
INSERT INTO Stacja (StacjaID, Nazwa, StacjaKom) VALUES (12, 'Stacja Paliw Lipowa', SYSDATE - 1);

-- Run status rows of earlier runs: both plug-ins at station 8, the
-- counterparty exchange at station 12 (1 counterparty exchange, 10 sales
-- reports).
INSERT INTO Synch (StacjaID, DLLID, DataWyk, Info, Status) VALUES (8, 1, SYSDATE - 2 / 24.0, NULL, 0);
INSERT INTO Synch (StacjaID, DLLID, DataWyk, Info, Status) VALUES (8, 10, SYSDATE - 2 / 24.0, NULL, 0);
INSERT INTO Synch (StacjaID, DLLID, DataWyk, Info, Status) VALUES (12, 1, SYSDATE - 1, NULL, 0);

-- Current history ids of the counterparties station 12 knows by their
-- head-office key (CentralaID there).
INSERT INTO KontrahentAkt (KontrahentID, KontrahentHID) VALUES (3101, 7101);
INSERT INTO KontrahentAkt (KontrahentID, KontrahentHID) VALUES (3102, 7102);
INSERT INTO KontrahentAkt (KontrahentID, KontrahentHID) VALUES (3103, 7103);
INSERT INTO KontrahentAkt (KontrahentID, KontrahentHID) VALUES (3105, 7105);
INSERT INTO KontrahentAkt (KontrahentID, KontrahentHID) VALUES (3106, 7106);
INSERT INTO KontrahentAkt (KontrahentID, KontrahentHID) VALUES (3107, 7107);

-- The workstation of the connection profiles.
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE)
SELECT 0, 1000, ID, 'K', 'SERV', 'N' FROM Rejestr WHERE PARENTKEYID = 0 AND KEYTYPE = 'K' AND NAME = 'WORKSTATIONS';
