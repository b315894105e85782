#pragma once
// Shared constants of the station code: fiscal VAT symbols, printed amounts,
// document type names, and the captions of the station screens that other
// modules read.
//
// Thread use: all functions are re-entrant; VatZSymbolUntil is set by the
// host before use and only read afterwards.
#include <cstdint>
#include <string>

#include "platform/vcl/SysUtils.h"

// Last document date that prints the zero rate as "Z" (later ones print "E").
// The plug-ins never set it, so it stays 0.
extern TDateTime VatZSymbolUntil;

// VAT rate bit to the fiscal symbol: 1 "A", 2 "B", 4 "C", 8 "D", 16 "E",
// 32 "F", 64 (zero rate) "Z" for a DocDate other than 0 up to
// VatZSymbolUntil and "E" otherwise, 128 "NP", 256 "G"; anything else "?".
void GetVatSymbol(int32_t VatBit, TDateTime DocDate, std::string& S);
std::string GetVatSymbol(int32_t VatBit, TDateTime DocDate);

// An amount held in hundredths, printed in units with ",0.00": 123456
// hundredths -> "1 234,56" (library format settings).
std::string FormatKwota(Currency Value);

// The name of a document type; empty for a code without one.
void GetDokTypNazwa(int32_t TypDok, std::string& S);
std::string GetDokTypNazwa(int32_t TypDok);

// Captions of the station screens.
inline constexpr const char* kWalutaSymbol = "zł";
inline constexpr const char* kWalutaKod = "PLN";
// Goods-type names, as the loyalty-point rules store them.
inline constexpr const char* kTowarPaliwo = "Paliwo";
inline constexpr const char* kTowarArtykul = "Artykuł";
inline constexpr const char* kTowarPPN = "PPN";
inline constexpr const char* kTowarUsluga = "Usługa";
inline constexpr const char* kTowarKomplet = "Komplet";
