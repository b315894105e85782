// The per-VAT-symbol reconciliation of a document's lines with its totals.
#include "salesreport/VatReconciliation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks which lines receive the grosz differences between a document's VAT totals and the sums of
// its lines. Small builders make one-amount corrections, a table compares whole correction lists
// for chosen inputs, and a second test adds the returned corrections back to the lines and expects
// the totals exactly. Corrections are increments to add to a line, not replacement amounts.
Currency Z(double zl) { return Currency::FromDouble(zl); }

// Each correction carries one amount, so a line that takes two differences appears twice in an
// expected list.
TVatCorrection Gross(int64_t id, double d) { return {id, Z(d), {}, {}}; }
TVatCorrection Vat(int64_t id, double d) { return {id, {}, Z(d), {}}; }
TVatCorrection Net(int64_t id, double d) { return {id, {}, {}, Z(d)}; }

}  // namespace

// GoogleTest finds this by argument-dependent lookup, so it has to stay outside the unnamed
// namespace; otherwise failures print raw bytes.
void PrintTo(const TVatCorrection& c, std::ostream* os) {
  *os << "{line " << c.PozDokStacjaID << ": " << c.Brutto.ToDouble() << " / " << c.VAT.ToDouble() << " / "
      << c.Netto.ToDouble() << "}";
}

namespace {

TEST(ReconcileVatGroups, PutsEachSymbolsDifferenceOnItsLargestLine) {
  struct Case {
    const char* name;
    std::vector<TVatLine> lines;
    // A total holds gross and VAT only; the net target is their difference. For B below, 3.58 -
    // 0.26 = 3.32 against line nets 2.31 + 1.00 = 3.31, hence Net(3, 0.01).
    std::vector<TVatTotal> totals;
    // Vector equality makes order count: symbol by symbol, then gross, VAT, net, with no entry for
    // a zero difference.
    std::vector<TVatCorrection> expected;
  };
  const Case cases[] = {
      {"lines that match their totals",
       {{1, "A", Z(10.00), Z(1.87)}, {2, "A", Z(5.00), Z(0.93)}},
       {{"A", Z(15.00), Z(2.80)}},
       {}},
      {"the largest absolute value, negative or not",
       {{1, "A", Z(10.00), Z(1.87)}, {2, "A", Z(-20.00), Z(-3.74)}, {3, "A", Z(5.00), Z(0.93)}},
       {{"A", Z(-4.99), Z(-0.94)}},
       {Gross(2, 0.01), Net(2, 0.01)}},
      {"equal largest values: the first line",
       {{1, "A", Z(3.33), Z(0.62)}, {2, "A", Z(3.33), Z(0.62)}},
       {{"A", Z(6.67), Z(1.25)}},
       {Gross(1, 0.01), Vat(1, 0.01)}},
      {"each amount has its own largest line",
       {{1, "A", Z(10.00), Z(0.00)}, {2, "A", Z(9.00), Z(2.00)}},
       {{"A", Z(19.01), Z(2.01)}},
       {Gross(1, 0.01), Vat(2, 0.01)}},
      {"a symbol missing from the totals",
       {{1, "A", Z(10.00), Z(1.87)}},
       {{"B", Z(10.01), Z(0.74)}},
       {}},
      {"a group of zero lines has no line for its difference",
       {{1, "A", Z(0), Z(0)}, {2, "A", Z(0), Z(0)}},
       {{"A", Z(0.01), Z(0)}},
       {}},
      {"two symbols, each against its own totals",
       {{1, "A", Z(10.00), Z(1.87)},
        {2, "A", Z(5.00), Z(0.94)},
        {3, "B", Z(2.50), Z(0.19)},
        {4, "B", Z(1.08), Z(0.08)}},
       {{"A", Z(15.01), Z(2.81)}, {"B", Z(3.58), Z(0.26)}},
       {Gross(1, 0.01), Net(1, 0.01), Vat(3, -0.01), Net(3, 0.01)}},
      {"a correction document: changes against the corrected document",
       {{1, "A", Z(-12.00), Z(-2.24)}, {2, "A", Z(-10.00), Z(-1.87)}, {3, "B", Z(0), Z(0)}},
       {{"A", Z(-22.01), Z(-4.12)}, {"B", Z(0), Z(0)}},
       {Gross(1, -0.01), Vat(1, -0.01)}},
      {"the first totals row of a symbol",
       {{1, "A", Z(10.00), Z(1.87)}},
       {{"A", Z(10.02), Z(1.87)}, {"A", Z(99.00), Z(9.00)}},
       {Gross(1, 0.02), Net(1, 0.02)}},
      {"no lines", {}, {{"A", Z(10.00), Z(1.87)}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReconcileVatGroups(c.lines, c.totals), c.expected);
  }
}

TEST(ReconcileVatGroups, CorrectedLinesAddUpToTheTotals) {
  // Three lines of 1.23 with VAT 0.23 each; their document says 3.70 and 0.70.
  const std::vector<TVatLine> lines = {
      {1, "A", Z(1.23), Z(0.23)}, {2, "A", Z(1.23), Z(0.23)}, {3, "A", Z(1.23), Z(0.23)}};
  const std::vector<TVatTotal> totals = {{"A", Z(3.70), Z(0.70)}};
  Currency brutto, vat, netto;
  for (const TVatLine& l : lines) {
    brutto += l.Brutto;
    vat += l.VAT;
    netto += l.Brutto - l.VAT;
  }
  // The lines give 3.69, 0.69 and 3.00, so gross and VAT each lack 0.01 while net already fits.
  for (const TVatCorrection& c : ReconcileVatGroups(lines, totals)) {
    // All three lines tie, so the first takes both differences.
    EXPECT_EQ(c.PozDokStacjaID, 1);
    brutto += c.Brutto;
    vat += c.VAT;
    netto += c.Netto;
  }
  EXPECT_EQ(brutto, Z(3.70));
  EXPECT_EQ(vat, Z(0.70));
  EXPECT_EQ(netto, Z(3.00));
}

}  // namespace
