/*
 * Passes each log line to the writer held in one atomic pointer, or to standard error while none
 * is set.
 */
#include "platform/ora/OraLog.h"

#include <atomic>
#include <cstdio>

namespace tarv::ora {

namespace {
std::atomic<LayerLogWriter> g_layerLog{nullptr};
}  // namespace

void SetLayerLog(LayerLogWriter writer) { g_layerLog = writer; }

void LayerLog(const std::string& line) {
  if (LayerLogWriter writer = g_layerLog) {
    writer(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace tarv::ora
