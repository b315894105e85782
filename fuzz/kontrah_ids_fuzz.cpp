// The counterparty list of a fleet statement comes from the caller's
// record, typed by a user: any text either parses into identifiers that
// print back to an equivalent list, or is refused with a conversion error.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "station/printouts/PTBORozch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<int32_t> ids;
  try {
    ids = ParseKontrahIDs(text);
  } catch (const EConvertError&) {
    return 0;
  }
  std::string again;
  for (int32_t id : ids) again += std::to_string(id) + ",";
  if (ParseKontrahIDs(again) != ids) abort();
  return 0;
}
