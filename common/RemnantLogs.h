#pragma once
// Log objects that units of the station program create at load and keep for
// the whole process without writing to them: "SchedTread.log" (5 days) and
// "BO_TR.LOG" (31 days). Creating them reads the log settings, like every
// log object.
//
// Thread use: load and unload only.
#include <memory>

#include "common/DISPLOG.h"

extern std::unique_ptr<TTARVlog> SchedTreadLog;
extern std::unique_ptr<TTARVlog> BoTrLog;

void RemnantLogsInitialization();
void RemnantLogsFinalization();
