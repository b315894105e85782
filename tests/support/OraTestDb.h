#pragma once
// Database helpers shared by the suites that run on the SQL engine: data
// roots built once per process, sessions, scripts and one-value queries.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif
#include <string>
#include <utility>
#include <vector>

#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// The fuzz build's clang has no std::source_location: the same from its builtins.
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN(),
                                          const char* function = __builtin_FUNCTION()) {
    return {file, line, column, function};
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }
  constexpr unsigned column() const { return column_; }
  constexpr const char* function_name() const { return function_; }
  const char* file_;
  unsigned line_;
  unsigned column_;
  const char* function_;
};
#endif

using SqlParams = std::vector<std::pair<std::string, OraValue>>;

// A data root made once and kept for the life of the process: build runs
// with TARV_DATA_DIR pointing at a new temporary folder. Building schemas is
// slow (the password hash, an upgrade), copying them is not.
//
// Under ctest every test is a process of its own, so the root is also kept
// for the whole test run: TARV_TEST_TEMPLATES names the file that holds the
// run's template folder (written by the run's first step, removed with the
// folder by its last). The first process to need a root builds it there
// while the others wait; they copy it. A root is known by the call site, the
// schema files, the test program, the clock and the back end, so a build
// that reads any of them never serves another. A build that fails its test
// is not kept. Without the variable (a program run by hand) each process
// builds its own.
TempDir* NewDataRoot(const std::function<void()>& build,
                     SourceLocation where = SourceLocation::current());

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
