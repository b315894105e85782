// The machine-registry file as it grows: opening a key and reading a value
// in a file of N sections, and in a key whose path has N parts, for N and
// 10N. Time per section (or part) should stay flat from N to 10N; a read of
// an unchanged file parses nothing.
//   registry_bench --benchmark_min_time=0.1
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win/Registry.h"

namespace {

// A private registry file, removed with its folder at the end.
struct RegistryFile {
  std::string dir;
  std::string file;

  RegistryFile() {
    char tmpl[] = "/tmp/registry_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    file = dir + "/registry.reg";
    setenv("TARV_REGISTRY", file.c_str(), 1);
  }
  ~RegistryFile() { std::filesystem::remove_all(dir); }
  void Write(const std::string& text) const { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; }
};

std::string WideFile(int sections) {
  std::string text = "REGEDIT4\n";
  for (int i = 0; i < sections; ++i) {
    text += "\n[HKEY_LOCAL_MACHINE\\Software\\Wide\\k" + std::to_string(i) + "]\n\"N\"=dword:00000001\n";
  }
  return text;
}

std::string DeepPath(int parts) {
  std::string path = "Software";
  for (int i = 0; i < parts; ++i) path += "\\p" + std::to_string(i % 10);
  return path;
}

// A fresh file each time: parse, open, read.
void BM_FirstReadOfManySections(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RegistryFile reg;
  const std::string text = WideFile(n);
  const std::string last = "Software\\Wide\\k" + std::to_string(n - 1);
  for (auto _ : state) {
    state.PauseTiming();
    reg.Write(text + "\n");  // another file each round, so it is parsed again
    reg.Write(text);
    state.ResumeTiming();
    TRegistry r(TRegistry::Access::Read);
    if (!r.OpenKey(last, false)) state.SkipWithError("key missing");
    benchmark::DoNotOptimize(r.ReadInteger("N"));
  }
  state.counters["per_section"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FirstReadOfManySections)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_FirstReadOfADeepKey(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RegistryFile reg;
  const std::string path = DeepPath(n);
  const std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + path + "]\n\"Deep\"=\"bottom\"\n";
  for (auto _ : state) {
    state.PauseTiming();
    reg.Write(text + "\n");
    reg.Write(text);
    state.ResumeTiming();
    TRegistry r(TRegistry::Access::Read);
    if (!r.OpenKey(path, false)) state.SkipWithError("key missing");
    benchmark::DoNotOptimize(r.ReadString("Deep"));
  }
  state.counters["per_part"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FirstReadOfADeepKey)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

// The same file read again and again: no parse, a stat and a lookup per
// read. (For two seconds after a change a read also compares the file's
// bytes, since a second change within the file system's time granularity
// may keep its stamp; the benchmark waits that out.)
void BM_RepeatedReadOfAnUnchangedFile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RegistryFile reg;
  reg.Write(WideFile(n));
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  TRegistry r(TRegistry::Access::Read);
  if (!r.OpenKey("Software\\Wide\\k0", false)) state.SkipWithError("key missing");
  const size_t parses = tarv::win::RegistryParseCountForTest();
  for (auto _ : state) benchmark::DoNotOptimize(r.ReadInteger("N"));
  state.counters["parses"] = static_cast<double>(tarv::win::RegistryParseCountForTest() - parses);
}
BENCHMARK(BM_RepeatedReadOfAnUnchangedFile)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
