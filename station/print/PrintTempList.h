#pragma once
// The printout registry: every printout unit registers one builder per
// printout ID when the library loads, and the renderer finds it by ID. Also
// the generator of dynamic printout IDs, the print log "WydrukiTemp.log" and
// the hook that hears of errors inside a printout's values.
//
// PrintTempListInitialization (load) creates the list and the log;
// PrintTempListFinalization (unload) frees them and swallows errors.
// Thread use: filled at load before any other code runs, read afterwards;
// the log may be written from any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/DISPLOG.h"
#include "station/print/ReportObject.h"

class TPrintTempItem {
 public:
  TPrintTempItem(uint16_t aPrintTempID, TPrintTempFunc aPrintTempFunc)
      : PrintTempID(aPrintTempID), PrintTempFunc(aPrintTempFunc) {}

  uint16_t PrintTempID;
  TPrintTempFunc PrintTempFunc;
};

class TPrintTempList {
 public:
  // From the first entry: true and aPrintTempItem set on a match, otherwise
  // false and aPrintTempItem untouched.
  bool FindPrintTempItem(uint16_t aPrintTempID, TPrintTempItem*& aPrintTempItem);
  void Add(uint16_t aPrintTempID, TPrintTempFunc aPrintTempFunc);
  size_t Count() const { return items_.size(); }

 private:
  std::vector<std::unique_ptr<TPrintTempItem>> items_;
};

extern std::unique_ptr<TPrintTempList> PrintTempList;
// Keeps at most 14 files.
extern std::unique_ptr<TTARVlog> TemplateLog;

// Appends a builder for the ID unless one is registered (the first wins).
void RegisterPrintTemp(uint16_t aPrintTempID, TPrintTempFunc aPrintTempFunc);
// The next dynamic printout ID: 10001, 10002, ... in a process.
void NextPrintTempID(uint16_t& ID);
// One line to TemplateLog when it exists.
void WriteTemplateLog(const std::string& Text);

// Hears of errors raised while a printout computes a value; unset by
// default.
using TPrintErrorHook = void (*)(const std::string& Text, const Exception& Error);
extern TPrintErrorHook PrintErrorHook;
// Calls PrintErrorHook when it is set.
void ReportPrintError(const std::string& Text, const Exception& Error);

void PrintTempListInitialization();
void PrintTempListFinalization();
