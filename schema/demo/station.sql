-- Demo data of station 12, "Stacja Paliw Lipowa": four weeks of daily D5
-- cash reports with their receipts, the invoices, corrections, a debit note
-- and a cancellation issued in them, and the settings the sales-report
-- export reads. Load it after schema/station.sql:
--   tarvdb run ADDRESS USER schema/station.sql schema/demo/station.sql
--
-- Every date is relative to the database clock at loading time, so the demo
-- works on any day. Reports close every 24 hours at the full hour half a day
-- before loading; with the invoice-edit period of 7 days the export's cut-off
-- (SYSDATE - 7) then lies half a day away from any report's end, and runs
-- made soon after loading all see the same reports: 401..421 are old enough
-- to be sent, 422..428 are still editable.
--
-- Amounts are in grosze, fuel quantities in hundredths of a litre, VAT rates
-- in hundredths of a percent; line amounts (Kwota) and document totals are
-- computed at the end from the lines, as the station program stores them.

-- The hour the newest report closed; dropped at the end.
CREATE TABLE DemoZegar AS SELECT TRUNC((SYSDATE - 0.5) * 24) / 24.0 AS Koniec FROM DUAL;

-- ---------------------------------------------------------------- reports

-- Daily D5 reports 401 (28 days ago) to 428 (closed last). Each starts a
-- second after the previous one closed, so no moment belongs to two.
INSERT INTO NaglRapD5 (ID, TypRap, Numer, DataOd, DataDo, Stan)
WITH RECURSIVE Dni (j) AS (SELECT 0 FROM DUAL UNION ALL SELECT j + 1 FROM Dni WHERE j < 27)
SELECT 428 - j, 1, 428 - j, Z.Koniec - j - 1 + 1 / 86400.0, Z.Koniec - j, 0 FROM Dni, DemoZegar Z;

-- A report of another type over the same weeks: the export leaves it alone.
INSERT INTO NaglRapD5 (ID, TypRap, Numer, DataOd, DataDo, Stan)
SELECT 900, 2, 27, MIN(DataOd), MAX(DataDo), 0 FROM NaglRapD5 WHERE TypRap = 1;

-- ------------------------------------------------------ master data

-- Payment forms: the export counts non-fiscal sales paid with types 1 and 4.
INSERT INTO FormPlat (ID, Typ, Nazwa) VALUES (1, 1, 'Gotówka');
INSERT INTO FormPlat (ID, Typ, Nazwa) VALUES (2, 2, 'Przelew');
INSERT INTO FormPlat (ID, Typ, Nazwa) VALUES (3, 3, 'Karta flotowa');
INSERT INTO FormPlat (ID, Typ, Nazwa) VALUES (4, 4, 'Karta płatnicza');

-- Goods groups with their head-office ids; top-ups are not kept there.
INSERT INTO GrupyPozTow (ID, Nazwa, CentralaID) VALUES (1, 'Paliwa', 501);
INSERT INTO GrupyPozTow (ID, Nazwa, CentralaID) VALUES (2, 'Gastronomia', 502);
INSERT INTO GrupyPozTow (ID, Nazwa, CentralaID) VALUES (3, 'Sklep', 503);
INSERT INTO GrupyPozTow (ID, Nazwa, CentralaID) VALUES (4, 'Myjnia', 504);
INSERT INTO GrupyPozTow (ID, Nazwa, CentralaID) VALUES (5, 'Usługi flotowe', 505);
INSERT INTO GrupyPozTow (ID, Nazwa, CentralaID) VALUES (6, 'Doładowania', NULL);

-- Goods kinds: 1 fuel, 2 shop, 4 and 128 (sent as 2), 8 service, 32 fee;
-- 16 (press) and 64 (top-ups) are never sent.
INSERT INTO PozTow (ID, Nazwa, TypPozTow, GrupaID) VALUES (1, 'Olej napędowy ON', 1, 1);
INSERT INTO PozTow (ID, Nazwa, TypPozTow, GrupaID) VALUES (2, 'Benzyna Pb95', 1, 1);
INSERT INTO PozTow (ID, Nazwa, TypPozTow, GrupaID) VALUES (3, 'Autogaz LPG', 1, 1);
INSERT INTO PozTow (ID, Nazwa, TypPozTow, GrupaID) VALUES (4, 'Kawa duża', 2, 2);
INSERT INTO PozTow (ID, Nazwa, TypPozTow, GrupaID) VALUES (5, 'Hot-dog', 2, 2);
INSERT INTO PozTow (ID, Nazwa, TypPozTow, GrupaID) VALUES (6, 'Kanapka z serem', 2, 2);
INSERT INTO PozTow (ID, Nazwa, TypPozTow, GrupaID) VALUES (7, 'Olej silnikowy 5W30 1 l', 4, 3);
INSERT INTO PozTow (ID, Nazwa, TypPozTow, GrupaID) VALUES (8, 'Płyn AdBlue 10 l', 2, 3);
INSERT INTO PozTow (ID, Nazwa, TypPozTow, GrupaID) VALUES (9, 'Butla gazowa 11 kg', 128, 3);
INSERT INTO PozTow (ID, Nazwa, TypPozTow, GrupaID) VALUES (10, 'Myjnia program Premium', 8, 4);
INSERT INTO PozTow (ID, Nazwa, TypPozTow, GrupaID) VALUES (11, 'Opłata za wydanie karty flotowej', 32, 5);
INSERT INTO PozTow (ID, Nazwa, TypPozTow, GrupaID) VALUES (12, 'Doładowanie telefonu', 64, 6);
INSERT INTO PozTow (ID, Nazwa, TypPozTow, GrupaID) VALUES (13, 'Gazeta codzienna', 16, 3);

-- Fuels carry the goods-and-services flag 2.
INSERT INTO GTU (PozTowID, GTU2) VALUES (1, 1);
INSERT INTO GTU (PozTowID, GTU2) VALUES (2, 1);
INSERT INTO GTU (PozTowID, GTU2) VALUES (3, 1);

-- Counterparties; CentralaID is the head-office key (Agro-Mar was added at
-- the station and is not known there yet).
INSERT INTO Kontrahent (ID, Nazwa, CentralaID) VALUES (1, 'Trans-Bud Sp. z o.o.', 3101);
INSERT INTO Kontrahent (ID, Nazwa, CentralaID) VALUES (2, 'Piekarnia Kłos s.c.', 3102);
INSERT INTO Kontrahent (ID, Nazwa, CentralaID) VALUES (3, 'Jan Kowalczyk Usługi Transportowe', 3103);
INSERT INTO Kontrahent (ID, Nazwa, CentralaID) VALUES (4, 'Agro-Mar Marek Nowicki', NULL);
INSERT INTO Kontrahent (ID, Nazwa, CentralaID) VALUES (5, 'Gmina Lipowa', 3105);
INSERT INTO Kontrahent (ID, Nazwa, CentralaID) VALUES (6, 'Szkoła Podstawowa nr 2 w Lipowej', 3106);
INSERT INTO Kontrahent (ID, Nazwa, CentralaID) VALUES (7, 'Kowalczyk Logistyka Sp. z o.o.', 3107);

-- ---------------------------------------------------------------- receipts

-- Six receipts a day, numbered on from 30001; transaction id = report * 10
-- + receipt of the day.
INSERT INTO NaglTr (NaglTrID, NrParagonu, DataFisk)
WITH RECURSIVE Paragon (t) AS (SELECT 1 FROM DUAL UNION ALL SELECT t + 1 FROM Paragon WHERE t < 6)
SELECT R.ID * 10 + P.t, 30000 + (R.ID - 401) * 6 + P.t, R.DataOd + (2 + P.t * 3.5) / 24
FROM NaglRapD5 R, Paragon P WHERE R.TypRap = 1;

-- Receipt lines (line id = transaction * 10 + kind of line). Every receipt
-- has fuel, 20 to 65 litres, with prices that move a little from day to day.
INSERT INTO PozDokRozch (ID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
SELECT NaglTrID * 10 + 1, NaglTrID, 1 + MOD(NaglTrID, 3), 2000 + MOD(NaglTrID * 137, 4500),
       DECODE(MOD(NaglTrID, 3), 0, 639, 1, 649, 309) + MOD(TRUNC(NaglTrID / 10), 3) * 10,
       DECODE(MOD(NaglTrID, 3), 0, 639, 1, 649, 309) + MOD(TRUNC(NaglTrID / 10), 3) * 10, 2300, 'A'
FROM NaglTr WHERE NrParagonu IS NOT NULL;
-- Coffee on every second receipt, a hot-dog on every third, sandwiches on
-- the fifth of the day.
INSERT INTO PozDokRozch (ID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
SELECT NaglTrID * 10 + 2, NaglTrID, 4, 1 + MOD(TRUNC(NaglTrID / 10), 2), 899, 899, 2300, 'A'
FROM NaglTr WHERE NrParagonu IS NOT NULL AND MOD(NaglTrID, 2) = 0;
INSERT INTO PozDokRozch (ID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
SELECT NaglTrID * 10 + 3, NaglTrID, 5, 1, 749, 749, 800, 'B'
FROM NaglTr WHERE NrParagonu IS NOT NULL AND MOD(NaglTrID, 3) = 0;
INSERT INTO PozDokRozch (ID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
SELECT NaglTrID * 10 + 4, NaglTrID, 6, 2, 1299, 1299, 500, 'D'
FROM NaglTr WHERE NrParagonu IS NOT NULL AND MOD(NaglTrID, 10) = 5;
-- A newspaper on the fourth receipt and a phone top-up on the first receipt
-- of every second day: kinds the export does not send.
INSERT INTO PozDokRozch (ID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
SELECT NaglTrID * 10 + 5, NaglTrID, 13, 1, 450, 450, 800, 'B'
FROM NaglTr WHERE NrParagonu IS NOT NULL AND MOD(NaglTrID, 10) = 4;
INSERT INTO PozDokRozch (ID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
SELECT NaglTrID * 10 + 6, NaglTrID, 12, 1, 2500, 2500, 0, 'E'
FROM NaglTr WHERE NrParagonu IS NOT NULL AND MOD(NaglTrID, 10) = 1 AND MOD(TRUNC(NaglTrID / 10), 2) = 0;

-- ---------------------------------------------------------------- documents

-- Each document sits a few hours into the report named in its comment.
-- Lines of a document are numbered document * 10 + n; a correction restates
-- every line of the document it corrects (DodID), with the values after the
-- correction, and its totals are the corrected document's new totals.
-- Invoice sales without a receipt belong to a transaction without a receipt
-- number (id 9000 + document).

-- Report 402: fuel for a fleet customer, paid with its fleet card.
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, PlatnikID)
SELECT 1, 1, 'FV/0101/S12', DataOd + 9.25 / 24, 1, 1 FROM NaglRapD5 WHERE ID = 402;
INSERT INTO NaglTr (NaglTrID) VALUES (9001);
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (11, 1, 9001, 1, 41250, 649, 649, 2300, 'A');
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (1, 18, 3, 14);

-- Report 403: the bakery's van and its driver's breakfast, paid in cash.
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, PlatnikID)
SELECT 2, 1, 'FV/0102/S12', DataOd + 14.5 / 24, 2, 2 FROM NaglRapD5 WHERE ID = 403;
INSERT INTO NaglTr (NaglTrID) VALUES (9002);
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (21, 2, 9002, 2, 4520, 659, 659, 2300, 'A');
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (22, 2, 9002, 4, 2, 899, 899, 2300, 'A');
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (23, 2, 9002, 5, 3, 749, 749, 800, 'B');
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (2, 18, 1, 0);

-- Report 405: an invoice issued to a receipt (receipt 39001 printed five
-- minutes before), paid by card.
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, DotyczyTypDok, KontrahID, PlatnikID)
SELECT 3, 1, 'FV/0103/S12', DataOd + 7.75 / 24, 12, 3, 3 FROM NaglRapD5 WHERE ID = 405;
INSERT INTO NaglTr (NaglTrID, NrParagonu, DataFisk)
SELECT 9003, 39001, Data - 5 / 1440.0 FROM NaglDokRozch WHERE ID = 3;
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (31, 3, 9003, 1, 6000, 649, 649, 2300, 'A');
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (32, 3, 9003, 7, 1, 8999, 8999, 2300, 'A');
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (3, 18, 4, 0);

-- Report 406: a farmer the head office does not know yet, by transfer.
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, PlatnikID)
SELECT 4, 1, 'FV/0104/S12', DataOd + 11 / 24.0, 4, 4 FROM NaglRapD5 WHERE ID = 406;
INSERT INTO NaglTr (NaglTrID) VALUES (9004);
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (41, 4, 9004, 3, 3840, 319, 319, 2300, 'A');
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (42, 4, 9004, 9, 2, 10900, 10900, 2300, 'A');
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (4, 18, 2, 7);

-- Report 408: the school's bus, paid for by the municipality.
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, PlatnikID)
SELECT 5, 1, 'FV/0105/S12', DataOd + 10.5 / 24, 6, 5 FROM NaglRapD5 WHERE ID = 408;
INSERT INTO NaglTr (NaglTrID) VALUES (9005);
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (51, 5, 9005, 10, 3, 4500, 4500, 2300, 'A');
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (52, 5, 9005, 2, 5200, 659, 659, 2300, 'A');
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (5, 18, 2, 21);

-- Report 409: the bakery returns one hot-dog of FV/0102 (refund in cash).
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, PrevID, DotyczyDokID, KontrahID, PlatnikID)
SELECT 6, 10, 'KOR/0011/S12', DataOd + 9 / 24.0, 2, 2, 2, 2 FROM NaglRapD5 WHERE ID = 409;
INSERT INTO PozDokRozch (ID, NaglDokRozchID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol, DodID)
VALUES (61, 6, 2, 4520, 659, 659, 2300, 'A', 21);
INSERT INTO PozDokRozch (ID, NaglDokRozchID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol, DodID)
VALUES (62, 6, 4, 2, 899, 899, 2300, 'A', 22);
INSERT INTO PozDokRozch (ID, NaglDokRozchID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol, DodID)
VALUES (63, 6, 5, 2, 749, 749, 800, 'B', 23);
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (6, 18, 1, 0);

-- Report 410: the fleet discount granted afterwards on FV/0101 (6.49 -> 6.29).
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, PrevID, DotyczyDokID, KontrahID, PlatnikID)
SELECT 7, 10, 'KOR/0012/S12', DataOd + 13 / 24.0, 1, 1, 1, 1 FROM NaglRapD5 WHERE ID = 410;
INSERT INTO PozDokRozch (ID, NaglDokRozchID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol, DodID)
VALUES (71, 7, 1, 41250, 629, 649, 2300, 'A', 11);
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (7, 18, 3, 14);

-- Report 411: a tanker load for the fleet, split payment, sent to the
-- national e-invoice system.
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, PlatnikID, SplitPayment, KSEF)
SELECT 8, 1, 'FV/0106/S12', DataOd + 8.5 / 24, 1, 1, 1, 2 FROM NaglRapD5 WHERE ID = 411;
INSERT INTO NaglTr (NaglTrID) VALUES (9008);
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (81, 8, 9008, 1, 260000, 649, 649, 2300, 'A');
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (8, 18, 2, 14);
INSERT INTO KsefNaglDokRozch (ID, NaglDokRozchID, NrKSEF, DataNadaniaKSEF)
SELECT 1, 8, '7251801234-KS-4B7D1E9A2C3F-5A', Data + 1 / 24.0 FROM NaglDokRozch WHERE ID = 8;

-- Report 413: an invoice issued by mistake and cancelled 45 minutes later.
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, PlatnikID)
SELECT 9, 1, 'FV/0107/S12', DataOd + 10 / 24.0, 2, 2 FROM NaglRapD5 WHERE ID = 413;
INSERT INTO NaglTr (NaglTrID) VALUES (9009);
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (91, 9, 9009, 2, 3000, 659, 659, 2300, 'A');
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (9, 18, 2, 7);
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, PrevID, KontrahID, PlatnikID)
SELECT 10, 65, 'AN/0001/S12', Data + 0.75 / 24, 9, 2, 2 FROM NaglDokRozch WHERE ID = 9;

-- Report 414: FV/0103 was issued to the wrong company of the same owner:
-- a correction of the buyer (state bit 0x400000), amounts unchanged.
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, PrevID, DotyczyDokID, KontrahID, PlatnikID, StanDokumentu)
SELECT 11, 10, 'KOR/0013/S12', DataOd + 12 / 24.0, 3, 3, 7, 7, 4194304 FROM NaglRapD5 WHERE ID = 414;
INSERT INTO PozDokRozch (ID, NaglDokRozchID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol, DodID)
VALUES (111, 11, 1, 6000, 649, 649, 2300, 'A', 31);
INSERT INTO PozDokRozch (ID, NaglDokRozchID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol, DodID)
VALUES (112, 11, 7, 1, 8999, 8999, 2300, 'A', 32);

-- Report 416: a debit note for two new fleet cards.
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, PlatnikID)
SELECT 12, 38, 'NO/0001/S12', DataOd + 9.5 / 24, 1, 1 FROM NaglRapD5 WHERE ID = 416;
INSERT INTO PozDokRozch (ID, NaglDokRozchID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (121, 12, 11, 2, 2500, 2500, 2300, 'A');
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (12, 18, 2, 14);

-- Report 418: the new company's first invoice, paid by card.
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, PlatnikID, KSEF)
SELECT 13, 1, 'FV/0108/S12', DataOd + 15 / 24.0, 7, 7, 2 FROM NaglRapD5 WHERE ID = 418;
INSERT INTO NaglTr (NaglTrID) VALUES (9013);
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (131, 13, 9013, 1, 18000, 639, 639, 2300, 'A');
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (132, 13, 9013, 8, 2, 3999, 3999, 2300, 'A');
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (13, 18, 4, 0);
INSERT INTO KsefNaglDokRozch (ID, NaglDokRozchID, NrKSEF, DataNadaniaKSEF)
SELECT 2, 13, '7251801234-KS-9E2A61C04D7B-3F', Data + 2 / 24.0 FROM NaglDokRozch WHERE ID = 13;

-- Report 419: the second correction of FV/0101: 12.50 l fewer than invoiced.
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, PrevID, DotyczyDokID, KontrahID, PlatnikID)
SELECT 14, 10, 'KOR/0014/S12', DataOd + 11.5 / 24, 7, 1, 1, 1 FROM NaglRapD5 WHERE ID = 419;
INSERT INTO PozDokRozch (ID, NaglDokRozchID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol, DodID)
VALUES (141, 14, 1, 40000, 629, 649, 2300, 'A', 71);
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (14, 18, 3, 14);

-- Report 420: the bakery again, with three VAT rates, in cash.
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, PlatnikID)
SELECT 15, 1, 'FV/0109/S12', DataOd + 8 / 24.0, 2, 2 FROM NaglRapD5 WHERE ID = 420;
INSERT INTO NaglTr (NaglTrID) VALUES (9015);
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (151, 15, 9015, 2, 4000, 669, 669, 2300, 'A');
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (152, 15, 9015, 6, 4, 1299, 1299, 500, 'D');
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (153, 15, 9015, 5, 4, 749, 749, 800, 'B');
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (15, 18, 1, 0);

-- Report 424: still within the invoice-edit period, so not sent yet.
INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, PlatnikID)
SELECT 16, 1, 'FV/0110/S12', DataOd + 10 / 24.0, 1, 1 FROM NaglRapD5 WHERE ID = 424;
INSERT INTO NaglTr (NaglTrID) VALUES (9016);
INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Ilosc, CenaJed, CenaJednPrzedRabatem, VATWartProc, VATSymbol)
VALUES (161, 16, 9016, 1, 35000, 659, 659, 2300, 'A');
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl) VALUES (16, 18, 3, 14);

-- ------------------------------------------------- amounts and totals

-- Line gross in grosze (fuel quantities are in hundredths).
UPDATE PozDokRozch SET Kwota = ROUND(Ilosc * CenaJed /
  (CASE WHEN (SELECT TypPozTow FROM PozTow WHERE PozTow.ID = PozDokRozch.PozTowID) = 1 THEN 100.0 ELSE 1 END));

-- Document totals: the gross of the lines, and VAT computed per rate.
UPDATE NaglDokRozch SET
  DataSprzedazy = TRUNC(Data),
  DataMod = Data,
  RazemWartosc = NVL((SELECT SUM(Kwota) FROM PozDokRozch WHERE NaglDokRozchID = NaglDokRozch.ID), 0),
  RazemVAT = NVL((SELECT SUM(V) FROM (SELECT ROUND(SUM(P.Kwota) * P.VATWartProc / (10000.0 + P.VATWartProc)) V
                  FROM PozDokRozch P WHERE P.NaglDokRozchID = NaglDokRozch.ID
                  GROUP BY P.VATSymbol, P.VATWartProc)), 0);

-- A document's payment is its amount; a correction's is its difference.
UPDATE FPLDok SET
  Kwota = (SELECT (N.RazemWartosc - NVL(P.RazemWartosc, 0)) / 100.0 FROM NaglDokRozch N
           LEFT JOIN NaglDokRozch P ON P.ID = N.PrevID WHERE N.ID = FPLDok.DokID),
  KwotaVAT = (SELECT (N.RazemVAT - NVL(P.RazemVAT, 0)) / 100.0 FROM NaglDokRozch N
              LEFT JOIN NaglDokRozch P ON P.ID = N.PrevID WHERE N.ID = FPLDok.DokID)
WHERE TableDok = 18;

-- Receipt payments: odd receipts of the day in cash, even ones by card.
INSERT INTO FPLDok (DokID, TableDok, FormaPlID, TerminPl, Kwota, KwotaVAT)
SELECT P.NaglTrID, 104, DECODE(MOD(P.NaglTrID, 2), 1, 1, 4), 0, SUM(P.Kwota) / 100.0,
       SUM(ROUND(P.Kwota * P.VATWartProc / (10000.0 + P.VATWartProc))) / 100.0
FROM PozDokRozch P JOIN NaglTr T ON T.NaglTrID = P.NaglTrID
WHERE T.NrParagonu IS NOT NULL AND P.NaglDokRozchID IS NULL GROUP BY P.NaglTrID;

-- The station program goes on numbering its rows after the demo's ids.
DROP SEQUENCE SEQ_NAGLRAPD5;
CREATE SEQUENCE SEQ_NAGLRAPD5 START WITH 1000 INCREMENT BY 1;
DROP SEQUENCE SEQ_NAGLTR;
CREATE SEQUENCE SEQ_NAGLTR START WITH 10000 INCREMENT BY 1;
DROP SEQUENCE SEQ_NAGLDOKROZCH;
CREATE SEQUENCE SEQ_NAGLDOKROZCH START WITH 1000 INCREMENT BY 1;
DROP SEQUENCE SEQ_POZDOKROZCH;
CREATE SEQUENCE SEQ_POZDOKROZCH START WITH 100000 INCREMENT BY 1;

-- ---------------------------------------------------------------- settings

-- Registry keys by path, to hang the values below on their keys.
CREATE VIEW DemoKlucze AS
WITH RECURSIVE Drzewo (ID, Sciezka) AS (
  SELECT ID, '\' || NAME FROM Rejestr WHERE PARENTKEYID = 0 AND KEYTYPE = 'K'
  UNION ALL
  SELECT R.ID, D.Sciezka || '\' || R.NAME FROM Rejestr R JOIN Drzewo D ON R.PARENTKEYID = D.ID
  WHERE R.KEYTYPE = 'K')
SELECT ID, Sciezka FROM Drzewo;

-- The workstation of the connection profiles.
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE)
SELECT 0, 1000, ID, 'K', 'SERV', 'N' FROM DemoKlucze WHERE Sciezka = '\WORKSTATIONS';

INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE)
SELECT 0, 1000, ID, 'K', 'DoCentrali', 'N' FROM DemoKlucze WHERE Sciezka = '\GLOBAL';
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE)
SELECT 0, 1000, ID, 'K', 'Dokumenty', 'N' FROM DemoKlucze WHERE Sciezka = '\GLOBAL';

-- The station's id at the head office.
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE, DATAI)
SELECT 0, 1000, ID, 'V', 'StacjaID', 'I', 12 FROM DemoKlucze WHERE Sciezka = '\GLOBAL\DoCentrali';
-- Invoices stay editable for 7 days; a report is sent once that is over.
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE, DATAI)
SELECT 0, 1000, ID, 'V', 'IloscDniEdycjiFakturyUslugowej', 'I', 7 FROM DemoKlucze WHERE Sciezka = '\GLOBAL\Dokumenty';
-- The export starts where the station's export was switched on: at the
-- start of the first report.
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE, DATAD)
SELECT 0, 1000, K.ID, 'V', 'ExpD5DataOd', 'D', R.DataOd - 1 / 86400.0
FROM DemoKlucze K, NaglRapD5 R WHERE K.Sciezka = '\GLOBAL\DoCentrali' AND R.ID = 401;
-- This station never ran an older export, so the one-off repairs of data
-- older exports wrote to the head office are done already.
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE, DATAL)
SELECT 0, 1000, ID, 'V', 'ExpD5NaprawaGrup', 'L', 1 FROM DemoKlucze WHERE Sciezka = '\GLOBAL\DoCentrali';
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE, DATAL)
SELECT 0, 1000, ID, 'V', 'ExpD5NaprawaBruttoNetto', 'L', 1 FROM DemoKlucze WHERE Sciezka = '\GLOBAL\DoCentrali';
INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE, DATAL)
SELECT 0, 1000, ID, 'V', 'ExpD5NaprawaFakZPar', 'L', 1 FROM DemoKlucze WHERE Sciezka = '\GLOBAL\DoCentrali';

DROP VIEW DemoKlucze;
DROP TABLE DemoZegar;

-- ======================================================================
-- Counterparty exchange: the station's own data before its first download.
-- Its payment forms carry the station's spelling and no head-office key;
-- Agro-Mar and the vehicle inspection were entered here and are adopted by
-- the head-office rows with the same NIP and postcode or the same name; the
-- retail customer and the garage stay the station's own.
-- ======================================================================
UPDATE Kontrahent SET NIP = '725-180-11-26', KodPoczt = '95-001' WHERE ID = 4;
INSERT INTO Kontrahent (ID, Nazwa, KodPoczt, CentralaID) VALUES (8, 'Stacja kontroli pojazdów Auto Test', '95-010', NULL);
INSERT INTO Kontrahent (ID, Nazwa, CentralaID) VALUES (9, 'Klient detaliczny', NULL);
INSERT INTO Kontrahent (ID, Nazwa, NIP, CentralaID) VALUES (10, 'Warsztat Pod Lipą', '7270099887', NULL);
-- Trans-Bud's lorry, entered at the station with a hyphen in its plate.
INSERT INTO Auto (ID, Aktywny, KontrahID, NrRej, CentralaID) VALUES (1, 1, 1, 'EPA-12345', NULL);
