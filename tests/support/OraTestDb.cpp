/*
 * Gives tests a data root, built here or copied from one that another process of the run has
 * finished, plus helpers for sessions, scripts and single values. A request hashes the build's
 * inputs into a folder name, tries a copy, then takes a lock, tries again and only then builds.
 * The finished root is copied beside its final name and renamed, so a folder under that name is
 * complete. With no run folder or no lock the build still runs, but its result is not shared.
 */
#include "tests/support/OraTestDb.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "platform/ora/OraScript.h"
#include "platform/win/Clock.h"

namespace tarv::test {

namespace {

namespace fs = std::filesystem;

// A 64-bit FNV-1a hash over a sequence of fields. The order of the Add calls counts, and numbers
// go in as decimal text, so 12 adds the bytes '1' and '2' and then the field end.
struct Fnv {
  uint64_t h = 14695981039346656037ull;
  void Add(std::string_view bytes) {
    // Read as unsigned: a signed char above 127 would be sign-extended and change the upper bits
    // too.
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;  // ends the field: "ab"+"c" is not "a"+"bc"
  }
  void Add(uint64_t v) { Add(std::to_string(v)); }
};

// Everything a build may read that differs between the programs of a run.
std::string RootKey(const SourceLocation& where) {
  Fnv key;
  key.Add(where.file_name());
  key.Add(uint64_t{where.line()});
  key.Add(uint64_t{where.column()});
  key.Add(where.function_name());
  // The program: a rebuilt one may build differently.
  struct stat exe {};
  if (::stat("/proc/self/exe", &exe) == 0) {
    key.Add(fs::read_symlink("/proc/self/exe").string());
    key.Add(static_cast<uint64_t>(exe.st_size));
    // Seconds and nanoseconds as one number: 2 s and 5 ns give 2000000005.
    key.Add(static_cast<uint64_t>(exe.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(exe.st_mtim.tv_nsec));
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(TARV_SCHEMA_DIR))
    if (e.is_regular_file()) files.push_back(e.path());
  // A directory is listed in no fixed order; without the sort two processes could get different
  // keys for the same files.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    key.Add(f.string());
    key.Add(ReadFileBytes(f));
  }
  // Scripts stamp rows with the clock's time; a fixture's fake clock is fixed.
  key.Add(std::bit_cast<uint64_t>(static_cast<double>(Now())));
  const char* backend = std::getenv("TARV_TEST_BACKEND");
  key.Add(backend ? backend : "");
  // Sixteen digits, padded with zeros, and the closing null.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key.h));
  return hex;
}

// The run's template folder, when this program runs under ctest and the
// folder is there.
std::optional<fs::path> RunFolder() {
  const char* file = std::getenv("TARV_TEST_TEMPLATES");
  if (!file || !*file) return std::nullopt;
  std::string folder = ReadFileBytes(file);
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == ' ')) folder.pop_back();
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return std::nullopt;
  return fs::path(folder);
}

// An exclusive lock on a file, held until the object goes.
class FileLock {
 public:
  explicit FileLock(const fs::path& file) : fd_(::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600)) {
    // Waits until the other holder lets go. The lock belongs to the open descriptor, so closing
    // it, or the end of the process, releases it.
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool CopyRoot(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // Overwriting lets the target exist already, as a new TempDir does. After a failure the target
  // may hold part of the files, so the callers remove it.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  return !ec;
}

TempDir* BuildRoot(const std::function<void()>& build) {
  auto* root = new TempDir();
  ScopedEnv env("TARV_DATA_DIR", root->str());
  build();
  return root;
}

}  // namespace

TempDir* NewDataRoot(const std::function<void()>& build, SourceLocation where) {
  const std::optional<fs::path> run = RunFolder();
  if (!run) return BuildRoot(build);
  const fs::path shared = *run / RootKey(where);
  // A root in place is whole (renamed in): copied without waiting.
  auto copied = [&]() -> TempDir* {
    std::error_code ec;
    if (!fs::is_directory(shared, ec)) return nullptr;
    auto* root = new TempDir();
    if (CopyRoot(shared, root->path())) return root;
    delete root;
    return nullptr;
  };
  if (TempDir* root = copied()) return root;
  FileLock lock(shared.string() + ".lock");
  if (!lock.held()) return BuildRoot(build);
  // Another process may have built the root during the wait for the lock: A and B both miss, A
  // locks and builds, B then wakes and copies A's root instead of building again.
  if (TempDir* root = copied()) return root;
  TempDir* root = BuildRoot(build);
  if (!::testing::Test::HasFailure()) {
    std::error_code ec;
    // Renamed into place whole: nobody copies a root half written.
    const fs::path part = shared.string() + ".part" + std::to_string(::getpid());
    // Still under the lock. An error in the copy or the rename costs only the sharing: this
    // process keeps the root it built, and the next one to ask builds again.
    if (CopyRoot(root->path(), part)) fs::rename(part, shared, ec);
    fs::remove_all(part, ec);
  }
  return root;
}

void CopySchemaFile(const std::filesystem::path& fromRoot, const std::filesystem::path& toRoot,
                    const std::string& address) {
  std::filesystem::create_directories(toRoot / address);
  // Throws when the target file is there already, since no overwrite option is given.
  std::filesystem::copy_file(fromRoot / address / "TARV.sqlite", toRoot / address / "TARV.sqlite");
}

ComponentPtr<TOraSession> OpenSession(const std::string& connect, const std::string& name) {
  auto s = CreateOwnerless<TOraSession>();
  if (!name.empty()) s->SetName(name);
  s->SetConnectString(connect);
  s->Connect();
  return s;
}

void RunScriptFile(TOraSession& s, const std::filesystem::path& file) {
  auto script = CreateOwnerless<TOraScript>();
  script->Session = &s;
  script->SQL = ReadFileBytes(file);
  script->Execute();
  // Reached only when the script did not throw, so a failed script is not committed here.
  s.Commit();
}

OraValue FirstValue(TOraSession& s, const std::string& sql, const SqlParams& params) {
  auto st = s.Prepare(sql);
  for (const auto& [n, v] : params) st->Bind(n, v);
  st->Execute();
  // Taken before the statement is closed; rows after the first are not fetched.
  OraValue out = st->Next() ? st->Column(0) : OraValue::Null();
  st->Close();
  return out;
}

std::optional<int64_t> WholeNumber(const OraValue& v) {
  if (const auto* i = std::get_if<int64_t>(&v.v)) return *i;
  // The cast cuts toward zero: 3.9 gives 3 and -3.9 gives -3. The value must fit an int64_t.
  if (const auto* d = std::get_if<double>(&v.v)) return static_cast<int64_t>(*d);
  return std::nullopt;
}

}  // namespace tarv::test
