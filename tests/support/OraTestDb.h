#pragma once
// Database helpers shared by the suites that run on the SQL engine: data
// roots built once per process, sessions, scripts and one-value queries.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

using SqlParams = std::vector<std::pair<std::string, OraValue>>;

// A data root made once and kept for the life of the process: build runs
// with TARV_DATA_DIR pointing at a new temporary folder. Building schemas is
// slow (the password hash), copying them is not.
TempDir* NewDataRoot(const std::function<void()>& build);

// Copies the database file of schema address/TARV from one data root to
// another.
void CopySchemaFile(const std::filesystem::path& fromRoot, const std::filesystem::path& toRoot,
                    const std::string& address);

// A connected ownerless session; name, when given, is set before connecting.
ComponentPtr<TOraSession> OpenSession(const std::string& connect, const std::string& name = {});

// Runs a script file on s and commits.
void RunScriptFile(TOraSession& s, const std::filesystem::path& file);

// The first column of the first row; NULL or no row reads as Null.
OraValue FirstValue(TOraSession& s, const std::string& sql, const SqlParams& params = {});

// An integer value as it is, a floating one cut to a whole number; nullopt
// for anything else.
std::optional<int64_t> WholeNumber(const OraValue& v);

// Runs f and returns the EOraError code it raised (0 when none).
template <class F>
int CodeOf(F&& f) {
  try {
    f();
  } catch (const EOraError& e) {
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace tarv::test
