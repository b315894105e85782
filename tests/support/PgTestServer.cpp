#include "tests/support/PgTestServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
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

// The shell lines that stop the server of a data folder whatever state it is
// in: pg_ctl first, then the postmaster's process group by its pid file.
std::string StopScript(const std::string& asUser, const std::string& data) {
  const std::string pidFile = Quote(data + "/postmaster.pid");
  return asUser + Program("pg_ctl") + " -D " + Quote(data) + " -m immediate -w -t 120 stop >/dev/null 2>&1; " +
         "if [ -f " + pidFile + " ]; then pid=$(head -n 1 " + pidFile + "); " +
         "[ -n \"$pid\" ] && { kill -KILL -- -$pid; kill -KILL $pid; } 2>/dev/null; fi; ";
}

// Runs script in a watcher outside the program's session, out of reach of a
// time-out that kills the program's group. The watcher's input is a pipe
// whose write end is returned and held by this program alone: it closes
// however the program ends (a crash, a kill), which a script can wait for.
int StartWatcher(const std::string& script) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("the test server's watcher: no pipe");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("the test server's watcher: no process");
  if (pid == 0) {
    ::setsid();
    if (::fork() != 0) ::_exit(0);  // not a child of the program: nobody waits for it
    ::dup2(fds[0], 0);
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGTERM, SIG_IGN);
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return fds[1];
}

// The write end of the watcher's pipe: closed last, once the folder is gone.
struct WatcherEnd {
  int fd = -1;
  ~WatcherEnd() {
    if (fd >= 0) ::close(fd);
  }
};

// Where a server lives: its folder (the socket's too) and its data.
struct Place {
  std::string root, data, asUser;
};

// The server refuses to run as root: the folder goes to nobody, who may pass
// through the test folders above it (not read them).
Place Prepare(const std::filesystem::path& folder) {
  Place p;
  const std::filesystem::path root = folder / "pg";
  std::filesystem::create_directory(root);
  p.root = root.string();
  p.data = (root / "data").string();
  if (geteuid() == 0) {
    for (std::filesystem::path d = folder; d.has_relative_path(); d = d.parent_path()) {
      const std::string name = d.filename().string();
      const std::string above = d.parent_path().filename().string();
      struct stat st {};
      if (::stat(d.c_str(), &st) != 0) continue;
      if (name.starts_with("tarv-test-") || (name == "tmp" && above.starts_with("tarv-test-"))) {
        ::chmod(d.c_str(), (st.st_mode & 07777) | 0011);
      } else if ((st.st_mode & 0001) == 0) {
        // Not ours to open up: say so rather than fail inside initdb.
        throw std::runtime_error("the test server runs as nobody, who cannot pass through " + d.string() +
                                 ": give it o+x or choose another TMPDIR");
      }
    }
    Run("chown nobody:nogroup " + Quote(p.root));
    p.asUser = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  }
  return p;
}

std::string ConnectionAt(const std::string& socket, const std::string& database) {
  return "host=" + socket + " port=5432 dbname=" + database;
}

// Room for a chain's stations at once: each run holds a few sessions on the
// head office, beyond the 100 a server allows by default.
void StartServer(const Place& p) {
  Run(p.asUser + Program("pg_ctl") + " -D " + Quote(p.data) + " -l " + Quote(p.root + "/server.log") +
      " -w -t 120 -o \"-k " + p.root +
      " -c listen_addresses= -c fsync=off -c full_page_writes=off -c max_connections=400\" start >/dev/null");
}

// initdb, start, and the template database every test copies. A pg_ctl that
// gives up may leave a server starting: the caller stops it by its folder.
void Start(const Place& p) {
  const std::string pwfile = p.root + "/pw";
  WriteFileBytes(pwfile, std::string(PgTestServer::kPassword) + "\n");
  if (!p.asUser.empty()) Run("chown nobody:nogroup " + Quote(pwfile));
  Run(p.asUser + Program("initdb") + " -D " + Quote(p.data) + " -U " + PgTestServer::kUser + " --pwfile=" +
      Quote(pwfile) + " -A scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync >" + Quote(p.root + "/initdb.log") +
      " 2>&1");
  StartServer(p);
  tarv::ora::RunServerCommand(ConnectionAt(p.root, "postgres"), PgTestServer::kUser, PgTestServer::kPassword,
                              "CREATE DATABASE tarv_template");
  tarv::ora::InstallServerLayer(ConnectionAt(p.root, "tarv_template"), PgTestServer::kUser, PgTestServer::kPassword);
  // The tests' login keeps its tables in a schema of its own, as every login
  // that tarvdb makes does ("public" is not on a session's path).
  tarv::ora::RunServerCommand(ConnectionAt(p.root, "tarv_template"), PgTestServer::kUser, PgTestServer::kPassword,
                              std::string("CREATE SCHEMA ") + PgTestServer::kUser);
}

// The folder of the test run's server, named by the file the run's first
// step wrote, while that server runs.
std::optional<std::string> RunServerFolder() {
  const char* backend = std::getenv("TARV_TEST_BACKEND");
  if (!backend || std::string(backend) != "server") return std::nullopt;
  std::string folder = ReadFileBytes(PgTestServer::kRunFile);
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == ' ')) folder.pop_back();
  if (folder.empty() || !std::filesystem::exists(folder + "/pg/data/postmaster.pid")) return std::nullopt;
  return folder;
}

}  // namespace

struct PgTestServer::Impl {
  WatcherEnd watcher;
  std::optional<TempDir> dir;  // only for a server of this program's own
  Place place;
  std::atomic<int> next{0};
  bool owned = false;

  void Stop() {
    if (!owned) return;
    owned = false;
    std::system(StopScript(place.asUser, place.data).c_str());
  }
};

namespace {
// Whether the program's server is its own, and whether it has been chosen.
std::atomic<bool> ownServer{false}, sharedMade{false};
}  // namespace

PgTestServer::PgTestServer() : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  if (auto folder = ownServer ? std::nullopt : RunServerFolder()) {
    s.place.root = *folder + "/pg";
    return;
  }
  s.dir.emplace();
  s.place = Prepare(s.dir->path());
  // Set before anything starts: however the program ends, the server and
  // the folder go with it.
  s.watcher.fd = StartWatcher("cat >/dev/null; " + StopScript(s.place.asUser, s.place.data) + "rm -rf " +
                              Quote(s.dir->str()));
  s.owned = true;
  try {
    Start(s.place);
  } catch (...) {
    s.Stop();
    throw;
  }
}

PgTestServer::~PgTestServer() { impl_->Stop(); }

PgTestServer& PgTestServer::Shared() {
  sharedMade = true;
  static PgTestServer server;
  return server;
}

void PgTestServer::OwnServer() {
  if (sharedMade) throw std::logic_error("the program's server is already chosen");
  ownServer = true;
}

void PgTestServer::Restart() {
  if (!impl_->owned) throw std::logic_error("only a server of the program's own restarts");
  Run(impl_->place.asUser + Program("pg_ctl") + " -D " + Quote(impl_->place.data) +
      " -m immediate -w -t 120 stop >/dev/null");
  StartServer(impl_->place);
}

std::string PgTestServer::Connection(const std::string& database) const {
  return ConnectionAt(impl_->place.root, database);
}

// A database is copied as files: without the write-ahead log of every page a
// copy takes a third less time, and tests make hundreds of copies.
const char* const PgTestServer::kCopy = " STRATEGY FILE_COPY";

std::string PgTestServer::NewDatabase(const std::string& templ) {
  // Unique across the programs that share the run's server.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++impl_->next) + "_" +
                           std::to_string(now % 1000000007);
  tarv::ora::RunServerCommand(Connection("postgres"), kUser, kPassword,
                              "CREATE DATABASE " + name + " TEMPLATE " + templ + kCopy);
  return Connection(name);
}

std::string PgTestServer::NewDatabaseFromShared(const std::string& templ,
                                               const std::function<void(const std::string&)>& build) {
  try {
    return NewDatabase(templ);
  } catch (const std::exception&) {
    // Not built yet: built under a name of this program's, then renamed, so
    // no program ever copies a template half built. Of two programs that
    // built it at once, the second drops its own.
  }
  const std::string admin = Connection("postgres");
  const std::string building = templ + "_" + std::to_string(getpid()) + "_" + std::to_string(++impl_->next);
  tarv::ora::RunServerCommand(admin, kUser, kPassword, "CREATE DATABASE " + building + " TEMPLATE tarv_template");
  const auto drop = [&] {
    tarv::ora::RunServerCommand(admin, kUser, kPassword, "DROP DATABASE IF EXISTS " + building + " WITH (FORCE)");
  };
  try {
    build(Connection(building));
  } catch (...) {
    drop();
    throw;
  }
  try {
    tarv::ora::RunServerCommand(admin, kUser, kPassword, "ALTER DATABASE " + building + " RENAME TO " + templ);
  } catch (const std::exception&) {
    drop();  // another program's came first
  }
  return NewDatabase(templ);
}

void PgTestServer::StartForRun(const std::string& runFile) {
  char pattern[] = "tarv-test-pg-XXXXXX";
  std::filesystem::path tmp = std::filesystem::temp_directory_path() / pattern;
  std::string folder = tmp.string();
  if (!::mkdtemp(folder.data())) throw std::runtime_error("the test server: no folder");
  Place p;
  try {
    p = Prepare(folder);
  } catch (...) {
    std::filesystem::remove_all(folder);
    throw;
  }
  // The run's server goes when the run ends (its end step, or the watcher
  // once the test driver that started this step is gone).
  const std::string watch = "while kill -0 " + std::to_string(getppid()) + " 2>/dev/null; do sleep 2; done; ";
  int fd = StartWatcher(watch + StopScript(p.asUser, p.data) + "rm -rf " + Quote(folder));
  ::close(fd);
  try {
    Start(p);
  } catch (...) {
    std::system((StopScript(p.asUser, p.data) + "rm -rf " + Quote(folder)).c_str());
    throw;
  }
  WriteFileBytes(runFile + ".new", folder + "\n");
  std::filesystem::rename(runFile + ".new", runFile);
}

void PgTestServer::StopForRun(const std::string& runFile) {
  std::string folder = ReadFileBytes(runFile);
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == ' ')) folder.pop_back();
  std::filesystem::remove(runFile);
  if (folder.empty() || !std::filesystem::path(folder).filename().string().starts_with("tarv-test-pg-")) return;
  Place p{folder + "/pg", folder + "/pg/data", geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : ""};
  std::system((StopScript(p.asUser, p.data) + "rm -rf " + Quote(folder)).c_str());
}

}  // namespace tarv::test
