/*
 * Walks the lines once, keeping for the current run of equal symbols the sums and the line with
 * the largest amount of each kind. When the symbol changes, the run is closed: its sums are
 * compared with the document's total and up to three corrections are appended.
 */
#include "salesreport/VatReconciliation.h"

namespace {

Currency Abs(Currency c) { return c < Currency() ? -c : c; }

// The line that holds the largest absolute value of one amount so far.
struct Largest {
  Currency value;
  // Stays 0 while the amounts offered are all zero; Close reads that as no line, so real ids must
  // be non-zero.
  int64_t lineId = 0;

  void Offer(Currency amount, int64_t id) {
    // Strictly larger only: of equal values the earlier line keeps it.
    if (Abs(amount) > value) {
      value = Abs(amount);
      lineId = id;
    }
  }
};

struct Group {
  std::string symbol;
  Currency sumBrutto, sumVAT, sumNetto;
  Largest brutto, vat, netto;
};

const TVatTotal* FindTotal(const std::vector<TVatTotal>& totals, const std::string& symbol) {
  for (const TVatTotal& t : totals) {
    if (t.VATSymbol == symbol) return &t;
  }
  return nullptr;
}

void Close(const Group& g, const std::vector<TVatTotal>& totals, std::vector<TVatCorrection>& out) {
  const TVatTotal* total = FindTotal(totals, g.symbol);
  if (total == nullptr) return;
  const Currency dBrutto = total->Brutto - g.sumBrutto;
  const Currency dVAT = total->VAT - g.sumVAT;
  // With total 100.00 and VAT 18.70 against line sums 99.99 and 18.70, net is 81.30 - 81.29, so
  // gross and net each get 0.01, possibly on different lines.
  const Currency dNetto = (total->Brutto - total->VAT) - g.sumNetto;
  if (dBrutto != Currency() && g.brutto.lineId != 0) out.push_back({g.brutto.lineId, dBrutto, {}, {}});
  if (dVAT != Currency() && g.vat.lineId != 0) out.push_back({g.vat.lineId, {}, dVAT, {}});
  if (dNetto != Currency() && g.netto.lineId != 0) out.push_back({g.netto.lineId, {}, {}, dNetto});
}

}  // namespace

std::vector<TVatCorrection> ReconcileVatGroups(const std::vector<TVatLine>& lines,
                                               const std::vector<TVatTotal>& totals) {
  std::vector<TVatCorrection> out;
  if (lines.empty()) return out;
  Group g;
  g.symbol = lines.front().VATSymbol;
  for (const TVatLine& line : lines) {
    // A symbol returning after another one would start a new group and be compared with its full
    // total again.
    if (line.VATSymbol != g.symbol) {
      Close(g, totals, out);
      g = Group();
      g.symbol = line.VATSymbol;
    }
    const Currency netto = line.Brutto - line.VAT;
    g.brutto.Offer(line.Brutto, line.PozDokStacjaID);
    g.vat.Offer(line.VAT, line.PozDokStacjaID);
    g.netto.Offer(netto, line.PozDokStacjaID);
    g.sumBrutto += line.Brutto;
    g.sumVAT += line.VAT;
    g.sumNetto += netto;
  }
  // No symbol change follows the last group.
  Close(g, totals, out);
  return out;
}
