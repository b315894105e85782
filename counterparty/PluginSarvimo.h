#pragma once
// The plug-in object of the counterparty exchange: the host reads its one
// parameter (the description) and runs Start, which creates the worker, runs
// the download pass and then the upload pass, and frees the worker.
//
// Thread use: the host's thread.
#include <cstdint>

#include "common/KeltPlugin.h"

class TdmImpExpKontr;

class TSarvimo : public TPlugin {
 public:
  explicit TSarvimo(TComponent* AOwner);

  // Declares the parameter description after the creation handler ran.
  void AfterConstruction() override;
  // 99 when a database could not be connected after the worker's creation
  // (nothing done), 2 when a step failed (the steps before it stay, the
  // watermark does not move), 1 when anything else escaped, else 0; errors a
  // step only noted show in the Synch row and the log "ImpExpKontrah.log".
  int32_t Start() override;

 protected:
  // The worker Start runs, owned by the plug-in; a seam for tests.
  virtual TdmImpExpKontr* NewWorker();
};
