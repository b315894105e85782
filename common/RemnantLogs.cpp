/*
 * Creates two log objects with their file limits at load and frees them at unload.
 */
#include "common/RemnantLogs.h"

std::unique_ptr<TTARVlog> SchedTreadLog;
std::unique_ptr<TTARVlog> BoTrLog;

void RemnantLogsInitialization() {
  SchedTreadLog = TTARVlog::New("SchedTread.log");
  SchedTreadLog->SetMaxFileCount(5);
  BoTrLog = TTARVlog::New("BO_TR.LOG");
  BoTrLog->SetMaxFileCount(31);
}

void RemnantLogsFinalization() {
  SchedTreadLog.reset();
  BoTrLog.reset();
}
