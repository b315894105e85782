// The value rules give one result on both back ends: every statement of
// the grammar (fuzz/OraDifferential.h) runs on the embedded file and on a
// PostgreSQL server (the run's, scripts/fuzz.sh starts it), and a
// difference in value or error code stops the run with both outcomes.
// Inputs are statements in SQL text; the mutator changes them within the
// grammar, and text outside it is refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "fuzz/OraDifferential.h"

namespace {

tarv::fuzz::BackEndPair& Pair() {
  static tarv::fuzz::BackEndPair* pair = [] {
    try {
      return new tarv::fuzz::BackEndPair();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ora_differential_fuzz: no back ends: %s\n", e.what());
      std::abort();
    }
  }();
  return *pair;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto statement = tarv::fuzz::CanonicalStatement(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!statement) return -1;
  const tarv::fuzz::Outcome file = Pair().RunOnFile(statement->sql);
  const tarv::fuzz::Outcome server = Pair().RunOnServer(statement->sql);
  if (!tarv::fuzz::SameOutcome(file, server, statement->datesMayLeaveCalendar)) {
    std::fprintf(stderr, "the back ends differ:\n  %s\n  embedded file: %s\n  server:        %s\n", statement->sql.c_str(),
                 tarv::fuzz::Describe(file).c_str(), tarv::fuzz::Describe(server).c_str());
    std::abort();
  }
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string next = tarv::fuzz::MutateStatement(text, seed);
  // Too long for the fuzzer's current length: other changes, then new statements.
  for (unsigned int more = 1; next.size() > maxSize; ++more)
    next = tarv::fuzz::MutateStatement(more < 16 ? text : std::string_view(), seed + more);
  std::memcpy(data, next.data(), next.size());
  return next.size();
}
