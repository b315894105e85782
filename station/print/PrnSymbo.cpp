/*
 * Keeps the table of printer markup symbols that printouts share, built from a fixed name list at
 * load and emptied again at unload.
 */
#include "station/print/PrnSymbo.h"

const std::array<const char*, PrnSymbolCount> PrnSymbolNames = {
    "Draft",      "NLQ",          "DelNLQ",     "Subscript",   "DelSubscript",    "Superscript", "DelSuperscript",
    "Proportional", "DelProportional", "Emphasized", "DelEmphasized", "Underline", "DelUnderline", "Italic",
    "DelItalic",  "DHeight",      "DelDHeight", "DWidth",      "DelDWidth",       "Condensed",   "DelCondensed",
    "DStrike",    "DelDStrike",   "Pica",       "Elite",       "Clear",
};

std::array<std::string, PrnSymbolCount> PrnSymbols;

void PrnSymboInitialization() {
  // Names and TPrnSymbol share one order, so index psEmphasized (9) gives ESC, Emphasized, ESC.
  for (size_t i = 0; i < PrnSymbolCount; ++i) PrnSymbols[i] = std::string("\x1b") + PrnSymbolNames[i] + "\x1b";
}

void PrnSymboFinalization() {
  for (std::string& symbol : PrnSymbols) symbol.clear();
}
