#pragma once
// The embedded back end: one SQLite file per schema, the layer's functions
// and views installed on each connection (OraFunctions.h), mapped DDL
// (OraSchema.h), errors mapped by OraError.h.
#include <memory>
#include <string>

#include "platform/ora/OraBackend.h"

namespace tarv::ora {

// Opens the schema file of user at address under the data root and checks
// the password. Raises 12154 (unknown address) or 1017 (unknown schema,
// wrong password).
std::unique_ptr<Backend> OpenSqliteBackend(const std::string& address, const std::string& user,
                                           const std::string& password);

}  // namespace tarv::ora
