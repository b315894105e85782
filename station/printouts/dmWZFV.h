#pragma once
// Printouts of sales documents: the caller's record the document printouts
// share.
#include <cstdint>

// Which document to print: its identifier (for a receipt the sale
// transaction number), whether it belongs to the QMV register, and whether
// a duplicate is printed.
struct TDrukDokParams {
  int32_t ID = 0;
  uint16_t DokQMV = 0;
  bool Duplikat = false;
};
