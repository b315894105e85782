#pragma once
// A station and a head office for a job benchmark, in a private data root of
// their own with profiles, registry and log folder: built from schema/,
// filled once, and put back from a pristine copy before every run. Also the
// timing helpers the job benchmarks share.
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"

namespace tarv::bench {

struct Schema {
  const char* address;
  const char* user;
  const char* password;
  const char* script;
};
extern const Schema kStation;
extern const Schema kCentrala;
inline constexpr const char* kStationName = "SERV";

ComponentPtr<TOraSession> Connect(const Schema& s);

class BenchWorld {
 public:
  // Builds both databases in a new folder named after name and runs fill(n)
  // on them; the profiles "Default" and "Centrala" point at them.
  BenchWorld(const std::string& name, int n, const std::function<void(int n)>& fill);
  ~BenchWorld();
  BenchWorld(const BenchWorld&) = delete;
  BenchWorld& operator=(const BenchWorld&) = delete;

  int n() const { return n_; }
  // Both files as they were after fill.
  void Restore();
  static std::string File(const Schema& s);

 private:
  int n_;
  std::filesystem::path root_;
};

double Seconds(std::chrono::steady_clock::duration d);

// Values and statements for filling a world through bare statements.
inline OraValue I(int64_t v) { return OraValue::Int(v); }
inline OraValue T(const std::string& v) { return OraValue::Text(v); }
inline OraValue D(TDateTime v) { return tarv::ora::DateValue(v); }
using Params = std::vector<std::pair<std::string, OraValue>>;
inline void Exec(OraStatement& st, const Params& params) {
  for (const auto& [name, value] : params) st.Bind(name, value);
  st.Execute();
}

// The "growth" counter: this size's time per run over the time of one tenth
// of it (10 is linear), from the sizes measured before in this process.
class Growth {
 public:
  void Report(benchmark::State& state, int n, double secondsPerRun);

 private:
  std::map<int, double> secondsBySize_;
};

}  // namespace tarv::bench
