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

-- ======================================================================
-- Counterparty exchange: what station 12 downloads. Every row changed in
-- the last days before loading, so a station that never downloaded (no
-- watermark) takes them all.
-- ======================================================================

-- Payment forms: four the station has under its own spelling, a new one,
-- and an inactive one the station never had (it is not created there).
INSERT INTO FormaPlAkt (FormaPlID, Aktywny, Nazwa, Typ, TypPar, Operator, DataH) VALUES (21, 1, 'GOTÓWKA', 1, 0, 0, SYSDATE - 3);
INSERT INTO FormaPlAkt (FormaPlID, Aktywny, Nazwa, Typ, TypPar, Operator, DataH) VALUES (22, 1, 'Przelew', 2, 14, 0, SYSDATE - 3);
INSERT INTO FormaPlAkt (FormaPlID, Aktywny, Nazwa, Typ, TypPar, Operator, DataH) VALUES (23, 1, 'Karta Flotowa', 3, 0, 0, SYSDATE - 3);
INSERT INTO FormaPlAkt (FormaPlID, Aktywny, Nazwa, Typ, TypPar, Operator, DataH) VALUES (24, 1, 'Karta płatnicza', 4, 0, 1, SYSDATE - 3);
INSERT INTO FormaPlAkt (FormaPlID, Aktywny, Nazwa, Typ, TypPar, Operator, DataH) VALUES (25, 1, 'Bon paliwowy', 5, 0, 0, SYSDATE - 3);
INSERT INTO FormaPlAkt (FormaPlID, Aktywny, Nazwa, Typ, TypPar, Operator, DataH) VALUES (26, 0, 'Czek', 6, 0, 0, SYSDATE - 3);

INSERT INTO KontrahentGrupa (KontrahentGrupaID, Aktywny, Nazwa, Nr, DataH) VALUES (31, 1, 'Flota', 1, SYSDATE - 3);
INSERT INTO KontrahentGrupa (KontrahentGrupaID, Aktywny, Nazwa, Nr, DataH) VALUES (32, 1, 'Firmy', 2, SYSDATE - 3);
INSERT INTO KontrahentGrupa (KontrahentGrupaID, Aktywny, Nazwa, Nr, DataH) VALUES (33, 1, 'Samorządy', 3, SYSDATE - 3);

INSERT INTO Marka (MarkaID, Aktywny, Nazwa, LimitDefID, DataH) VALUES (41, 1, 'Volvo', 0, SYSDATE - 3);
INSERT INTO Marka (MarkaID, Aktywny, Nazwa, LimitDefID, DataH) VALUES (42, 1, 'Scania', 0, SYSDATE - 3);
INSERT INTO Marka (MarkaID, Aktywny, Nazwa, LimitDefID, DataH) VALUES (43, 1, 'MAN', 0, SYSDATE - 3);
INSERT INTO Marka (MarkaID, Aktywny, Nazwa, LimitDefID, DataH) VALUES (44, 1, 'Mercedes-Benz', 0, SYSDATE - 3);
INSERT INTO Marka (MarkaID, Aktywny, Nazwa, LimitDefID, DataH) VALUES (45, 1, 'Škoda', 0, SYSDATE - 3);

INSERT INTO Dzial (DzialID, Aktywny, Nazwa, Nr, DataH) VALUES (51, 1, 'Transport', 1, SYSDATE - 3);
INSERT INTO Dzial (DzialID, Aktywny, Nazwa, Nr, DataH) VALUES (52, 1, 'Administracja', 2, SYSDATE - 3);
INSERT INTO Dzial (DzialID, Aktywny, Nazwa, Nr, DataH) VALUES (53, 1, 'Serwis', 3, SYSDATE - 3);

-- The counterparties station 12 already knows, with their full data.
UPDATE KontrahentAkt SET Nazwa = 'Trans-Bud Sp. z o.o.', NazwaSkr = 'TRANS-BUD', NIP = '5261040828',
  KodPoczt = '95-200', Miejscowosc = 'Pabianice', UlicaNumer = 'ul. Łódzka 12', Rodzaj = 2, TypOdbiorcy = 2,
  FormaPl = 22, TerminPl = 14, GrupaID = 31, Opcje = 3, Aktywny = 1, DataH = SYSDATE - 2 WHERE KontrahentID = 3101;
UPDATE KontrahentAkt SET Nazwa = 'Piekarnia Kłos s.c.', NIP = '7312001450', KodPoczt = '95-002', Rodzaj = 2,
  FormaPl = 21, GrupaID = 32, Aktywny = 1, DataH = SYSDATE - 2 WHERE KontrahentID = 3102;
UPDATE KontrahentAkt SET Nazwa = 'Jan Kowalczyk Usługi Transportowe', NIP = '7281234560', KodPoczt = '95-003',
  Rodzaj = 2, FormaPl = 23, GrupaID = 31, Aktywny = 1, DataH = SYSDATE - 2 WHERE KontrahentID = 3103;
UPDATE KontrahentAkt SET Nazwa = 'Gmina Lipowa', NIP = '7270012345', KodPoczt = '95-004', Rodzaj = 2, FormaPl = 22,
  GrupaID = 33, Aktywny = 1, DataH = SYSDATE - 2 WHERE KontrahentID = 3105;
UPDATE KontrahentAkt SET Nazwa = 'Szkoła Podstawowa nr 2 w Lipowej', NIP = '7270054321', KodPoczt = '95-004',
  Rodzaj = 2, FormaPl = 22, GrupaID = 33, Aktywny = 1, DataH = SYSDATE - 2 WHERE KontrahentID = 3106;
UPDATE KontrahentAkt SET Nazwa = 'Kowalczyk Logistyka Sp. z o.o.', NIP = '7282223344', KodPoczt = '95-005',
  Rodzaj = 2, FormaPl = 22, GrupaID = 31, Aktywny = 1, DataH = SYSDATE - 2 WHERE KontrahentID = 3107;
-- Two the station entered itself: Agro-Mar with the same NIP and postcode
-- (written without separators here), the vehicle inspection by its name.
INSERT INTO KontrahentAkt (KontrahentID, KontrahentHID, Nazwa, NIP, KodPoczt, Rodzaj, FormaPl, GrupaID, Aktywny, DataH)
VALUES (3104, 7104, 'AGRO-MAR Marek Nowicki', '7251801126', '95001', 2, 21, 32, 1, SYSDATE - 2);
INSERT INTO KontrahentAkt (KontrahentID, KontrahentHID, Nazwa, NIP, KodPoczt, Rodzaj, FormaPl, GrupaID, Aktywny, DataH)
VALUES (3108, 7108, 'Stacja Kontroli Pojazdów "Auto-Test"', NULL, '95-010', 1, 22, 32, 1, SYSDATE - 2);
-- Three hundred more customers of the network; every tenth a supplier.
INSERT INTO KontrahentAkt (KontrahentID, KontrahentHID, Nazwa, NIP, KodPoczt, Miejscowosc, Rodzaj, FormaPl, GrupaID,
  Opcje, Aktywny, DataH)
WITH RECURSIVE N (n) AS (SELECT 1 FROM DUAL UNION ALL SELECT n + 1 FROM N WHERE n < 300)
SELECT 4000 + n, 8000 + n, 'Firma Handlowa nr ' || n, 6000000000 + n * 7919, '9' || (5100 + MOD(n, 80)),
       DECODE(MOD(n, 3), 0, 'Łódź', 1, 'Sieradz', 'Zduńska Wola'), DECODE(MOD(n, 10), 0, 1, 2),
       DECODE(MOD(n, 4), 0, 21, 1, 22, 2, 23, 24), DECODE(MOD(n, 5), 0, 31, 32), MOD(n, 4), 1,
       SYSDATE - 2 + n / 1440.0
FROM N;

-- Fleet accounts: Trans-Bud and every fifth of the network.
INSERT INTO Flota_Konto (Flota_KontoID, KontrahentID, Flota_ON) VALUES (1, 3101, 1);
INSERT INTO Flota_Konto (Flota_KontoID, KontrahentID, Flota_ON)
SELECT KontrahentID, KontrahentID, 1 FROM KontrahentAkt WHERE KontrahentID > 4000 AND MOD(KontrahentID, 5) = 0;

-- Trans-Bud's number in the network's bookkeeping system.
INSERT INTO Import (IDSourceObcy, IDTypObcy, IDRecObcy, IDTypWlasny, IDRecWlasny) VALUES ('FK', 'KONTRAHENT', 'TB-0001', 1, 3101);

-- Drivers: two of Trans-Bud, one of every tenth customer of the network.
INSERT INTO KierowcaAkt (KierowcaID, KontrahentID, DzialID, Aktywny, NrEwid, Nazwisko, Imie, JednaKarta, PIN, DataH)
VALUES (601, 3101, 51, 1, 'K-01', 'Wiśniewski', 'Piotr', 0, '4711', SYSDATE - 2);
INSERT INTO KierowcaAkt (KierowcaID, KontrahentID, DzialID, Aktywny, NrEwid, Nazwisko, Imie, JednaKarta, PIN, DataH)
VALUES (602, 3101, 51, 1, 'K-02', 'Zając', 'Monika', 0, '4712', SYSDATE - 2);
INSERT INTO KierowcaAkt (KierowcaID, KontrahentID, DzialID, Aktywny, NrEwid, Nazwisko, Imie, JednaKarta, PIN, DataH)
SELECT 700 + KontrahentID - 4000, KontrahentID, 51, 1, 'N-' || (KontrahentID - 4000), 'Kierowca', 'Nr ' || (KontrahentID - 4000),
       0, NULL, SYSDATE - 1
FROM KontrahentAkt WHERE KontrahentID > 4000 AND MOD(KontrahentID, 10) = 5;

-- Vehicles: two of Trans-Bud (the station has one of them under its own
-- spelling of the plate), one of Kowalczyk, one of every tenth customer.
INSERT INTO AutoAkt (AutoID, AutoHID, KontrahentID, DzialID, MarkaID, Aktywny, NrRej, NrInw, JednaKarta, DataH)
VALUES (801, 1801, 3101, 51, 41, 1, 'EPA 12345', 'TB/1', 0, SYSDATE - 2);
INSERT INTO AutoAkt (AutoID, AutoHID, KontrahentID, DzialID, MarkaID, Aktywny, NrRej, NrInw, JednaKarta, DataH)
VALUES (802, 1802, 3101, 51, 42, 1, 'EPA 54321', 'TB/2', 0, SYSDATE - 2);
INSERT INTO AutoAkt (AutoID, AutoHID, KontrahentID, DzialID, MarkaID, Aktywny, NrRej, NrInw, JednaKarta, DataH)
VALUES (803, 1803, 3103, 51, 43, 1, 'ESI 7Y21', 'JK/1', 0, SYSDATE - 2);
INSERT INTO AutoAkt (AutoID, AutoHID, KontrahentID, DzialID, MarkaID, Aktywny, NrRej, NrInw, JednaKarta, DataH)
SELECT 900 + KontrahentID - 4000, 1900 + KontrahentID - 4000, KontrahentID, 51, 41 + MOD(KontrahentID, 5), 1,
       'EL ' || (10000 + KontrahentID), NULL, 0, SYSDATE - 1
FROM KontrahentAkt WHERE KontrahentID > 4000 AND MOD(KontrahentID, 10) = 0;

-- Cards: one per driver and vehicle, and Trans-Bud's company card bound to
-- its first lorry.
INSERT INTO KodKreskowyAkt (KodKreskowyID, TableID, RecID, Kod, DodID, Aktywny, Opcje, Kod_EMB, DataH)
SELECT 10000 + KierowcaID, 80, KierowcaID, '7080' || (100000 + KierowcaID), 0, 1, 0, 'D' || KierowcaID, SYSDATE - 1
FROM KierowcaAkt;
INSERT INTO KodKreskowyAkt (KodKreskowyID, TableID, RecID, Kod, DodID, Aktywny, Opcje, Kod_EMB, DataH)
SELECT 20000 + AutoID, 81, AutoID, '7081' || (100000 + AutoID), 0, 1, 0, 'V' || AutoID, SYSDATE - 1
FROM AutoAkt;
INSERT INTO KodKreskowyAkt (KodKreskowyID, TableID, RecID, Kod, DodID, Aktywny, Opcje, Kod_EMB, DataH)
VALUES (30001, 1, 3101, '7001003101', 801, 1, 1, NULL, SYSDATE - 1);
