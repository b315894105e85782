/*
 * Steps a data set row by row and reports the change in RecNo, not the steps tried.
 */
#include "platform/vcl/controls/DBGrids.h"

int MoveBy(TDataSet& dataSet, int distance) {
  const int before = dataSet.RecNo();
  for (int i = 0; i < distance && !dataSet.Eof(); ++i) dataSet.Next();
  for (int i = 0; i > distance && !dataSet.Bof(); --i) dataSet.Prior();
  return dataSet.RecNo() - before;
}
