#pragma once
// The data layer's own log: what a database says beside a statement's result
// (a server's notices and warnings, a server ending the connection between
// statements). The layer does not know the system's log files: the system's
// log unit points this log at its writer when it loads and back when it
// unloads. Until then (tarvdb, the layer's own tests) a line goes to standard
// error, where the database's client library would have written it.
//
// Thread use: any thread. The writer set must take any thread too.
#include <string>

namespace tarv::ora {

// Writes one line; must not throw.
using LayerLogWriter = void (*)(const std::string& line);

// Points the layer's log at writer; nullptr puts back standard error.
void SetLayerLog(LayerLogWriter writer);

// Writes one line to the layer's log. Never throws.
void LayerLog(const std::string& line);

}  // namespace tarv::ora
