#pragma once
// What the printout suites share: the folder of their templates, and short
// makers of the values their fixtures' rows hold.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/ora/OraSession.h"

namespace tarv::test {

inline const std::filesystem::path kTemplates = TARV_TEMPLATES_DIR;

inline OraValue I(int64_t v) { return OraValue::Int(v); }
inline OraValue R(double v) { return OraValue::Real(v); }
inline OraValue T(const std::string& v) { return OraValue::Text(v); }

}  // namespace tarv::test
