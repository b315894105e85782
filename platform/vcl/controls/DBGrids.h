#pragma once
// Data-aware pieces of the headless class library: the data source that
// links controls to a data set, and the grid that shows its rows.
//
// Thread use: the main (window) thread only.
#include "platform/ora/DataSet.h"
#include "platform/vcl/controls/Controls.h"

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner) : TComponent(owner) {}
  TDataSet* DataSet = nullptr;
  // The data set's state; dsInactive without one.
  TDataSetState State() const { return DataSet != nullptr ? DataSet->State() : dsInactive; }
};

class TDBGrid : public TWinControl {
 public:
  explicit TDBGrid(TComponent* owner) : TWinControl(owner) {}
  TDataSource* DataSource = nullptr;
  // Rows the grid shows at its present height.
  int VisibleRowCount = 10;
  bool RowSelect = false;
  TFont TitleFont;
  int DefaultRowHeight = 24;
  // No borders are drawn: the client area is the whole grid.
  int ClientHeight() const { return Height; }

  TDataSet* DataSet() const { return DataSource != nullptr ? DataSource->DataSet : nullptr; }
  // The grid shows an open data set.
  bool DataLinkActive() const { return DataSet() != nullptr && DataSet()->Active(); }
};

// Moves the current row by distance rows (back when negative), stopping at
// either end; returns how many rows it moved.
int MoveBy(TDataSet& dataSet, int distance);
