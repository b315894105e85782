#pragma once
// Bulk insert into one table: the caller fills rows through OnPutData (with
// PutColumnData, rows numbered from 1) and Load inserts them in row order
// through one prepared statement, inside the caller's transaction: the loader
// never commits, so a rollback of the caller removes every loaded row.
//
// Columns: set them, or let Load (or CreateColumns) take all of the table's
// columns in table order. A cell not put is NULL. TableName is the
// developer's identifier and must be a plain name.
//
// Thread use: one thread at a time.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ora/DataSet.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"

enum TLoadMode { lmDirect, lmDML };  // both load through ordinary inserts here

struct TDAColumn {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;
};

class TOraLoader;
using TPutDataEvent = std::function<void(TOraLoader* sender)>;

class TOraLoader : public TComponent {
 public:
  explicit TOraLoader(TComponent* owner);
  ~TOraLoader() override;

  TOraSession* Session = nullptr;
  std::string TableName;
  TLoadMode LoadMode = lmDirect;
  std::vector<TDAColumn> Columns;
  TPutDataEvent OnPutData;

  // Replaces Columns with the table's columns.
  void CreateColumns();
  // col: 0-based position in Columns, or a column name (case-insensitive); row from 1.
  void PutColumnData(int col, int row, const OraArg& value);
  void PutColumnData(const std::string& col, int row, const OraArg& value);
  // Runs OnPutData and inserts the rows it put. Returns the number of rows inserted.
  int Load();

 private:
  std::map<int, std::vector<OraValue>> rows_;
};
