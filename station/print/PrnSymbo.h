#pragma once
// The standard printer markup symbols: each a symbol name framed by ESC, as
// printout text carries it. A name beginning with "Del" switches off what
// the name without it switches on. Which of them a printer understands is a
// matter of its driver dictionary (PrnDrvDict.h).
//
// PrnSymboInitialization (library load) fills the table and
// PrnSymboFinalization (unload) empties it.
// Thread use: written only at load and unload, read without a lock.
#include <array>
#include <cstddef>
#include <string>

enum TPrnSymbol : size_t {
  psDraft, psNLQ, psDelNLQ, psSubscript, psDelSubscript, psSuperscript, psDelSuperscript,
  psProportional, psDelProportional, psEmphasized, psDelEmphasized, psUnderline, psDelUnderline,
  psItalic, psDelItalic, psDHeight, psDelDHeight, psDWidth, psDelDWidth, psCondensed,
  psDelCondensed, psDStrike, psDelDStrike, psPica, psElite, psClear,
  PrnSymbolCount
};

// The names, in table order.
extern const std::array<const char*, PrnSymbolCount> PrnSymbolNames;
// ESC + name + ESC, in table order; empty before load and after unload.
extern std::array<std::string, PrnSymbolCount> PrnSymbols;

void PrnSymboInitialization();
void PrnSymboFinalization();
