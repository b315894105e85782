#pragma once
// Printer-driver dictionaries: turn markup symbol names ("EMPHASIZED",
// "LINESPACING - 24") into a printer's own escape bytes.
//
// The dictionary block is a run of entries, each the byte 254, the entry
// name (upper case, no byte 0 or 254), the byte 0, one length byte L and L
// bytes of value. A value is printer bytes with parameter markers: 255, 255,
// n inserts a list of up to n parameters, 255, n (n not 255) exactly n.
// Whoever loads a block owns it and points Data at it; the dictionary only
// reads it.
//
// Every failure stores its code in DictErrorCode and calls DictError; the
// operations raise nothing and leave an empty or partial output.
// Thread use: DictErrorCode is process-wide and unguarded; one dictionary is
// used by one print thread at a time.
#include <cstdint>
#include <string>

#include "common/Objects.h"

// Error codes of the dictionary.
inline constexpr int32_t kDictNoDictionary = -1;
inline constexpr int32_t kDictNoParamsExpected = -6;
inline constexpr int32_t kDictParamsMissing = -7;
inline constexpr int32_t kDictWrongParamCount = -8;
inline constexpr int32_t kDictInvalidParam = -9;
inline constexpr int32_t kDictNameNotFound = -10;

// The code of the last error of any dictionary.
extern int32_t DictErrorCode;

class TPrnDrvDict : public TObject {
 public:
  TPrnDrvDict() = default;
  TPrnDrvDict(const TPrnDrvDict&) = delete;
  TPrnDrvDict& operator=(const TPrnDrvDict&) = delete;

  // Called after every error, DictErrorCode already set; does nothing here.
  virtual void DictError() {}

  // The block, or nullptr when no dictionary is loaded.
  const std::string* Data = nullptr;
  // Index of the last byte of the block the search may read; never beyond
  // the block itself.
  uint16_t DataSize = 0;
  // Parameters go in as decimal digit text, else as one byte each.
  bool TextParams = false;
  // The usage hint of the last failed expansion ("n1-n2.").
  std::string Usage;
  int32_t Reserved = 0;
};
using PPrnDrvDict = TPrnDrvDict*;

// Expr (at most 255 bytes) as printer bytes: items separated by " + " are
// translated one by one and joined; an item "NAME - params" is ExpandCode,
// any other LookupCode. Out holds at most 255 bytes.
void Translate(TPrnDrvDict* Dict, const std::string& Expr, std::string& Out);
// The value of entry Name (letters a to z count as upper case); an entry
// that needs parameters gives error -7 and its usage hint.
void LookupCode(TPrnDrvDict* Dict, const std::string& Name, std::string& Out);
// The value of entry Name with its markers filled from Params ("12,3", or
// "$1B,2C" for hexadecimal pairs).
void ExpandCode(TPrnDrvDict* Dict, const std::string& Name, const std::string& Params, std::string& Out);
