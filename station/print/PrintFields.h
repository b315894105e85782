#pragma once
// The field formats every printout shares, so that an amount or a date looks
// the same on each of them. Amounts are Currency from the query to the text;
// separators are those of the process's number format (FormatSettings).
#include <string>

#include "platform/vcl/SysUtils.h"

class TField;

// ",0.00": two decimals with thousands separator.
std::string FmtKwota(Currency Value);
// "0.00": two decimals, no thousands separator.
std::string FmtKwotaBezSep(Currency Value);
// ",0.000": quantities.
std::string FmtIlosc(Currency Value);
// ",0.0000": rates and currency values.
std::string FmtKurs(Currency Value);
// "YYYY.MM.DD".
std::string FmtData(TDateTime Value);
// "dd.mm.yyyy".
std::string FmtDataPL(TDateTime Value);
// "hh:nn".
std::string FmtCzas(TDateTime Value);
// "YYYY.MM.DD HH:NN".
std::string FmtDataCzas(TDateTime Value);
// The text, or a single blank when it is empty (a printed field never
// vanishes from its column).
std::string OrBlank(const std::string& Text);
