#pragma once
// Printed Polish texts that many printouts share: document kinds, symbols
// and titles, the header blocks of seller, agent, fleet operator and
// supplier (lines joined with "@", which the templates break into lines),
// user and vehicle names, the documents' town, the personal-data notice,
// amounts in words and pieces of address lines.
//
// Settings come from GlobalReg when the station program set it, otherwise
// (where a text says so) from a new "\GLOBAL" view bound to the host's main
// session. Rows come from DBAccessPool in read-only mode. Nothing here
// raises: a missing row or setting gives an empty text.
#include <cstdint>
#include <string>

#include "platform/vcl/SysUtils.h"

std::string GetRODOInfo();
std::string GetDokRodzajOpis(const std::string& Code, const std::string& SubCode);
std::string GetDokTypSymbol(uint16_t TypDok);
std::string GetDokTytul(uint16_t TypDok, TDateTime DataDok);
std::string GetFormaPlNazwa(int32_t FormaPl);
std::string GetDostawcaDane(int32_t KontrahID);
std::string GetUzytkownikNazwa(int32_t UzytkownikID);
std::string GetSprzedawcaDane();
bool CzyFaktoring(int32_t KontrahID);
std::string GetAjentDane(int32_t KontrahID);
std::string GetFlotaDane(int32_t KontrahID);
std::string GetDokumentyMiasto();

// The amount of Grosze hundredths in words, with the currency's names
// ("EUR": "EUR"/"c"; any other non-empty: "zł"/"gr"; empty: no names).
// Negative amounts start with "minus ".
std::string KwotaSlownieGr(int64_t Grosze, const std::string& Waluta);
// Kwota in words in PLN, rounded to hundredths with halves to even.
std::string KwotaSlownie(Currency Kwota);

std::string GetAutoNrRej(int32_t IdAuto);
std::string GetUlicaPrefix(const std::string& UlicaNumer);
std::string GetPocztaText(const std::string& Poczta);
