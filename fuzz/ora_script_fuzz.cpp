// Scripts run through the data layer's components on a fresh schema file:
// whatever the text, every failure reaches TOraScript's error handler as an
// EOraError, no sanitizer fires, and the session still answers afterwards.
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/ora/OraScript.h"
#include "platform/ora/OraSession.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kAddress = "FUZZ";
constexpr const char* kUser = "tarv";
constexpr const char* kPassword = "fuzz";

// A schema file made once (the password hash is slow), copied per input.
const fs::path& Template() {
  static const fs::path file = [] {
    // scripts/fuzz.sh points TMPDIR at a folder it removes afterwards.
    const char* tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarv-fuzz-XXXXXX";
    if (!mkdtemp(dir.data())) abort();
    fs::current_path(dir);  // relative file names SQLite may be given stay here too
    setenv("TARV_DATA_DIR", (dir + "/data").c_str(), 1);
    tarv::ora::CreateSchema(kAddress, kUser, kPassword);
    fs::path made = tarv::ora::SchemaFile(kAddress, kUser);
    fs::path kept = fs::path(dir) / "template.sqlite";
    fs::copy_file(made, kept);
    return kept;
  }();
  return file;
}

void FreshSchema() {
  fs::path file = tarv::ora::SchemaFile(kAddress, kUser);
  std::error_code ec;
  fs::remove(file.string() + "-wal", ec);
  fs::remove(file.string() + "-shm", ec);
  fs::copy_file(Template(), file, fs::copy_options::overwrite_existing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Template();
  FreshSchema();
  auto session = CreateOwnerless<TOraSession>();
  session->SetConnectString(std::string(kUser) + "/" + kPassword + "@" + kAddress);
  session->Connect();
  session->StatementTimeout = 1;
  // No file outside the data root (ATTACH and VACUUM INTO attach one), and
  // texts short enough that no function runs for long.
  sqlite3_limit(session->Handle(), SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(session->Handle(), SQLITE_LIMIT_LENGTH, 32768);

  auto script = CreateOwnerless<TOraScript>();
  script->Session = session.get();
  script->SQL = std::string(reinterpret_cast<const char*>(data), size);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  script->OnError = [&](TOraScript*, const Exception& e, const std::string&, TErrorAction& action) {
    if (!dynamic_cast<const EOraError*>(&e)) abort();  // only the layer's own error type
    action = std::chrono::steady_clock::now() < deadline ? eaContinue : eaAbort;
  };
  try {
    script->Execute();
  } catch (const EOraError&) {
    // A lost connection or a failing commit at the end: still the layer's error.
  }
  // The connection stays usable whatever the script did.
  if (session->Connected()) {
    try {
      session->Rollback();
    } catch (const EOraError&) {
    }
    auto st = session->Prepare("SELECT 1 FROM DUAL");
    st->Execute();
    if (!st->Next()) abort();
    st->Close();
  }
  return 0;
}
