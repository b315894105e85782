/*
 * The amount and date helpers pass their value to FormatCurr or FormatDateTime with a fixed mask,
 * so a changed mask changes the text for every caller of that helper.
 */
#include "station/print/PrintFields.h"

std::string FmtKwota(Currency Value) { return FormatCurr(",0.00", Value); }
std::string FmtKwotaBezSep(Currency Value) { return FormatCurr("0.00", Value); }
std::string FmtIlosc(Currency Value) { return FormatCurr(",0.000", Value); }
std::string FmtKurs(Currency Value) { return FormatCurr(",0.0000", Value); }
std::string FmtData(TDateTime Value) { return FormatDateTime("YYYY.MM.DD", Value); }
std::string FmtDataPL(TDateTime Value) { return FormatDateTime("dd.mm.yyyy", Value); }
// In these masks nn means minutes, while mm in FmtDataPL is the month.
std::string FmtCzas(TDateTime Value) { return FormatDateTime("hh:nn", Value); }
std::string FmtDataCzas(TDateTime Value) { return FormatDateTime("YYYY.MM.DD HH:NN", Value); }
std::string OrBlank(const std::string& Text) { return Text.empty() ? " " : Text; }
