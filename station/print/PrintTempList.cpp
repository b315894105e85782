/*
 * Keeps the builders in a list searched from the front and numbers dynamic printouts from a
 * counter. Start-up order matters: PrintTempListInitialization installs a new, empty list and
 * restarts the counter, so it has to run before the builders register. Log and hook calls do
 * nothing while their target is unset.
 */
#include "station/print/PrintTempList.h"

std::unique_ptr<TPrintTempList> PrintTempList;
std::unique_ptr<TTARVlog> TemplateLog;
TPrintErrorHook PrintErrorHook = nullptr;

namespace {
uint16_t dynamicID = 10000;
}  // namespace

bool TPrintTempList::FindPrintTempItem(uint16_t aPrintTempID, TPrintTempItem*& aPrintTempItem) {
  for (const auto& item : items_) {
    if (item->PrintTempID == aPrintTempID) {
      // The list keeps ownership; later Add calls leave this pointer valid, freeing the list does
      // not.
      aPrintTempItem = item.get();
      return true;
    }
  }
  return false;
}

void TPrintTempList::Add(uint16_t aPrintTempID, TPrintTempFunc aPrintTempFunc) {
  items_.push_back(std::make_unique<TPrintTempItem>(aPrintTempID, aPrintTempFunc));
}

void RegisterPrintTemp(uint16_t aPrintTempID, TPrintTempFunc aPrintTempFunc) {
  if (!PrintTempList) PrintTempList = std::make_unique<TPrintTempList>();
  TPrintTempItem* found = nullptr;
  if (PrintTempList->FindPrintTempItem(aPrintTempID, found)) return;
  PrintTempList->Add(aPrintTempID, aPrintTempFunc);
}

void NextPrintTempID(uint16_t& ID) {
  // Counts up first, so the first ID is 10001; the 16-bit counter goes from 65535 to 0.
  ++dynamicID;
  ID = dynamicID;
}

void WriteTemplateLog(const std::string& Text) {
  if (TemplateLog) TemplateLog->Put(Text, false);
}

void ReportPrintError(const std::string& Text, const Exception& Error) {
  if (PrintErrorHook != nullptr) PrintErrorHook(Text, Error);
}

void PrintTempListInitialization() {
  dynamicID = 10000;
  PrintTempList = std::make_unique<TPrintTempList>();
  TemplateLog = TTARVlog::New("WydrukiTemp.log");
  TemplateLog->SetMaxFileCount(14);
}

void PrintTempListFinalization() {
  try {
    PrintTempList.reset();
    TemplateLog.reset();
  } catch (...) {
  }
}
