#pragma once
// The plug-in object of the sales-report export: the host reads its one
// parameter (the description) and runs Start, which creates the worker,
// exports and frees it.
//
// Thread use: the host's thread.
#include <cstdint>

#include "common/KeltPlugin.h"

class TpLumbrez : public TPlugin {
 public:
  explicit TpLumbrez(TComponent* AOwner);

  // Declares the parameter description after the creation handler ran.
  void AfterConstruction() override;
  // 99 when a database could not be connected, 1 when an exception escaped,
  // else 0, also after a failed export (that shows in the Synch row and the
  // log "Lumbrez.log"). Never 2.
  int32_t Start() override;
};
