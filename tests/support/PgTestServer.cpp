#include "tests/support/PgTestServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/ora/OraPostgres.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

namespace {

// The server's programs: Debian keeps them out of PATH.
std::string Program(const std::string& name) {
  for (const char* dir : {"/usr/lib/postgresql/17/bin", "/usr/lib/postgresql/16/bin", "/usr/lib/postgresql/15/bin"})
    if (std::filesystem::exists(std::string(dir) + "/" + name)) return std::string(dir) + "/" + name;
  return name;
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("the test server failed: " + command);
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

struct PgTestServer::Impl {
  TempDir dir;
  std::string data, socket, asUser;
  std::atomic<int> next{0};
  bool started = false;

  void Stop() {
    if (!started) return;
    started = false;
    std::system((asUser + Program("pg_ctl") + " -D " + Quote(data) + " -m immediate -w stop >/dev/null 2>&1").c_str());
  }
};

PgTestServer::PgTestServer() : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  const std::filesystem::path root = s.dir.path() / "pg";
  std::filesystem::create_directory(root);
  s.data = (root / "data").string();
  s.socket = root.string();
  if (geteuid() == 0) {
    // The server refuses to run as root: the folder goes to nobody, who
    // may pass through the test folders above it (not read them).
    for (std::filesystem::path p = s.dir.path(); p.has_relative_path(); p = p.parent_path()) {
      const std::string name = p.filename().string();
      const std::string above = p.parent_path().filename().string();
      if (!name.starts_with("tarv-test-") && !(name == "tmp" && above.starts_with("tarv-test-"))) break;
      struct stat st {};
      if (::stat(p.c_str(), &st) == 0) ::chmod(p.c_str(), (st.st_mode & 07777) | 0011);
    }
    Run("chown nobody:nogroup " + Quote(root.string()));
    s.asUser = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  }
  const std::string pwfile = (root / "pw").string();
  WriteFileBytes(pwfile, std::string(kPassword) + "\n");
  if (!s.asUser.empty()) Run("chown nobody:nogroup " + Quote(pwfile));
  Run(s.asUser + Program("initdb") + " -D " + Quote(s.data) + " -U " + kUser + " --pwfile=" + Quote(pwfile) +
      " -A scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync >" + Quote((root / "initdb.log").string()) + " 2>&1");
  Run(s.asUser + Program("pg_ctl") + " -D " + Quote(s.data) + " -l " + Quote((root / "server.log").string()) +
      " -w -o \"-k " + s.socket + " -c listen_addresses= -c fsync=off -c full_page_writes=off\" start >/dev/null");
  s.started = true;
  try {
    // The template: the layer's schema, copied by every test's database.
    tarv::ora::RunServerCommand(Connection("postgres"), kUser, kPassword, "CREATE DATABASE tarv_template");
    tarv::ora::InstallServerLayer(Connection("tarv_template"), kUser, kPassword);
  } catch (...) {
    s.Stop();
    throw;
  }
}

PgTestServer::~PgTestServer() { impl_->Stop(); }

PgTestServer& PgTestServer::Shared() {
  static PgTestServer server;
  return server;
}

std::string PgTestServer::Connection(const std::string& database) const {
  return "host=" + impl_->socket + " port=5432 dbname=" + database;
}

std::string PgTestServer::NewDatabase() {
  const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++impl_->next);
  tarv::ora::RunServerCommand(Connection("postgres"), kUser, kPassword,
                              "CREATE DATABASE " + name + " TEMPLATE tarv_template");
  return Connection(name);
}

}  // namespace tarv::test
