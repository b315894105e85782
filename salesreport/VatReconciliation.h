#pragma once
// The per-VAT-symbol reconciliation of an exported document: its lines are
// computed from quantities and unit prices and rounded line by line, so their
// sums may miss the document's own VAT totals by a grosz or two. The
// difference of each symbol is put on one line of that symbol, so that the
// head office's lines add up to the document.
//
// Pure: no database, no clock. Thread use: re-entrant.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"

// One exported line, as inserted (its head-office id) and in insert order.
struct TVatLine {
  int64_t PozDokStacjaID = 0;
  std::string VATSymbol;
  Currency Brutto;
  Currency VAT;
};

// The document's own totals of one VAT symbol.
struct TVatTotal {
  std::string VATSymbol;
  Currency Brutto;
  Currency VAT;
};

// One addition to one line: exactly one of the three amounts is non-zero.
struct TVatCorrection {
  int64_t PozDokStacjaID = 0;
  Currency Brutto;
  Currency VAT;
  Currency Netto;

  bool operator==(const TVatCorrection&) const = default;
};

// The corrections that make each group of lines match its totals, in the
// order they are to be applied.
//
// A group is a run of consecutive lines with the same symbol (the lines
// arrive ordered by symbol). For each group, against the first total of its
// symbol: the gross difference goes to the line with the largest absolute
// gross, then the VAT difference to the line with the largest absolute VAT,
// then the net difference (net = gross - VAT) to the line with the largest
// absolute net. Of lines with equal largest values the first one wins; a
// group whose lines are all 0 in an amount has no line for it, and that
// difference is dropped. A symbol missing from the totals gets nothing.
std::vector<TVatCorrection> ReconcileVatGroups(const std::vector<TVatLine>& lines,
                                               const std::vector<TVatTotal>& totals);
