#pragma once
// Whether a counterparty's tax numbers are unique among the station's
// counterparties. Runs on the host's main station session.
//
// Thread use: one thread at a time.
#include <cstdint>
#include <string>

#include "platform/ora/OraQuery.h"
#include "platform/vcl/Classes.h"

class TdmEKontrah : public TDataModule {
 public:
  explicit TdmEKontrah(TComponent* AOwner);

  // Its text is replaced by each check.
  TOraQuery* quKontrah;

  // True when no other counterparty (ID excluded; without Credit only those
  // of kind 2 and receiver type 2) has the same NIP and REGON / NIP and
  // postcode; an empty value matches only an empty (NULL) one.
  bool IsUnique(int32_t ID, const std::string& NIP, const std::string& Regon, bool Credit);
  bool IsUniqueVantor(int32_t ID, const std::string& NIP, const std::string& KodPoczt, bool Credit);

 private:
  bool NoneLike(int32_t ID, const std::string& NIP, const char* column, const std::string& value, bool Credit);
};
