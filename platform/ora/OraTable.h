#pragma once
// A table opened by name, optionally narrowed by FilterSQL, and editable like
// a query (the table is the one written back; key: its primary key unless
// KeyFields says otherwise).
//
// FilterSQL is a condition on the table's columns. The server's row limit
// "ROWNUM <= n" (alone, or ANDed after a condition; also "< n" and "= 1")
// becomes a LIMIT, so "ROWNUM <= 0" opens no rows but still gives the fields:
// the way the system learns a table's columns.
//
// TableName is the developer's identifier and must be a plain name
// (letters, digits, '_', '$', '#', optionally owner.table).
//
// Thread use: one thread at a time.
#include <cstdint>
#include <string>

#include "platform/ora/OraQuery.h"

class TOraTable : public TOraDataSet {
 public:
  explicit TOraTable(TComponent* owner);
  ~TOraTable() override;

  std::string TableName;

 protected:
  uint64_t TextVersion() override;
  std::string MakeBaseSQL() override;
  std::string MakeParamSource() override { return {}; }
  std::string ApplyFilter(const std::string& sql, const std::string& filter) override;

 private:
  std::string seenName_;
  uint64_t version_ = 0;
};
