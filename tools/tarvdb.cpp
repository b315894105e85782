// tarvdb: creates schema files of the data-access layer, runs SQL files into
// them and changes their passwords. Passwords come from standard input only
// (never the command line, where other users could read them).
//
//   tarvdb create [--admin NAME] ADDRESS USER   new password on line 1 (and,
//                                              on a server, the administrator's on line 2)
//   tarvdb run ADDRESS USER FILE.sql...          password on line 1
//   tarvdb passwd ADDRESS USER                   current password on line 1, new on line 2
//   tarvdb --help
//
// An address the installation settings name as a PostgreSQL server
// (HeadOfficeServer.ADDRESS) is that server: create makes the user's login
// and schema there as the server's administrator, run and passwd log in as
// the user. Every other address is a file under the data root.
//
// Exit codes: 0 done, 1 a statement or file failed, 2 usage (a missing or
// empty password line, an invalid user name included), 3 login failed or the
// database not reached.
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/InstallSettings.h"
#include "platform/ora/OraDialect.h"
#include "platform/ora/OraPostgres.h"
#include "platform/ora/OraSession.h"

namespace {

constexpr int kOk = 0, kFailed = 1, kUsage = 2, kLogin = 3;

void Usage(std::ostream& out) {
  out << "usage: tarvdb create ADDRESS USER            (new password on standard input)\n"
         "       tarvdb create --admin NAME ADDRESS USER (on a server: the new password, then NAME's)\n"
         "       tarvdb run ADDRESS USER FILE.sql...    (password on standard input)\n"
         "       tarvdb passwd ADDRESS USER            (current password, then the new one, on standard input)\n"
         "       tarvdb --help\n"
         "Schema files live in $TARV_DATA_DIR/ADDRESS/USER.sqlite. A user name is a letter followed by\n"
         "letters, digits, _, $ or #. An address named HeadOfficeServer.ADDRESS in the installation settings\n"
         "is a PostgreSQL server (administrator postgres unless --admin names another).\n"
         "Exit codes: 0 done, 1 a statement failed, 2 usage, 3 login failed or database not reached.\n";
}

int UsageError() {
  Usage(std::cerr);
  return kUsage;
}

// One line of standard input, without echo when it is a terminal.
bool ReadPassword(const char* prompt, std::string& out) {
  bool tty = isatty(STDIN_FILENO);
  termios old{};
  if (tty) {
    std::cerr << prompt << std::flush;
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  bool ok = static_cast<bool>(std::getline(std::cin, out));
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::cerr << "\n";
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return ok;
}

// Every command reads its passwords here: a missing or empty line is refused
// with the same message and exit code.
bool ReadRequiredPassword(const char* prompt, std::string& out) {
  if (ReadPassword(prompt, out) && !out.empty()) return true;
  std::cerr << "tarvdb: expected a password line on standard input; an empty one is refused\n";
  return false;
}

// The address and user name name files: refused here with a clear word
// rather than as a failed login.
bool CheckNames(const std::string& address, const std::string& user) {
  if (address.empty() || address == "." || address == ".." ||
      address.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
    std::cerr << "tarvdb: invalid address '" << address << "': a folder name without '/' or '\\'\n";
    return false;
  }
  if (!tarv::ora::IsPlainIdentifier(user)) {
    std::cerr << "tarvdb: invalid user name '" << user << "': a letter followed by letters, digits, _, $ or #\n";
    return false;
  }
  return true;
}

// The login refused, or the database not reached at all.
bool IsLoginError(const EOraError& e) {
  switch (e.ErrorCode()) {
    case 1017:
    case 18:
    case 12154:
    case 12514:
    case 12541: return true;
    default: return false;
  }
}

// A date outside the calendar (SYSDATE + 1e9) shows as its day number.
std::string ShowDate(double d) {
  try {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", d);
  } catch (const Exception&) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
  }
}

std::string Show(const OraValue& v, TFieldType type) {
  switch (v.v.index()) {
    case 1: {
      int64_t i = std::get<int64_t>(v.v);
      return type == TFieldType::ftDateTime ? ShowDate(static_cast<double>(i)) : std::to_string(i);
    }
    case 2: {
      double d = std::get<double>(v.v);
      if (type == TFieldType::ftDateTime) return ShowDate(d);
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      return std::string(buf, r.ptr);
    }
    case 3: return std::get<std::string>(v.v);
    case 4: {
      std::string hex;
      char b[3];
      for (uint8_t byte : std::get<std::vector<uint8_t>>(v.v)) {
        std::snprintf(b, sizeof b, "%02X", byte);
        hex += b;
      }
      return hex;
    }
    default: return "";
  }
}

ComponentPtr<TOraSession> Login(const std::string& address, const std::string& user, const std::string& password) {
  auto s = CreateOwnerless<TOraSession>();
  s->Username = user;
  s->Password = password;
  s->Server = address;
  s->LoginPrompt = false;
  s->Connect();
  return s;
}

int Create(const std::string& address, const std::string& user, const std::string& admin) {
  if (!CheckNames(address, user)) return kUsage;
  if (auto server = tarv::ora::ServerAddress(address)) {
    std::string password, adminPassword;
    if (!ReadRequiredPassword("New password: ", password) ||
        !ReadRequiredPassword(("Password of " + admin + ": ").c_str(), adminPassword))
      return kUsage;
    tarv::ora::CreateServerSchema(*server, admin, adminPassword, user, password);
    std::cerr << "tarvdb: created " << user << "@" << address << " on its server\n";
    return kOk;
  }
  std::error_code ec;
  if (std::filesystem::exists(tarv::ora::SchemaFile(address, user), ec)) {
    std::cerr << "tarvdb: schema " << user << "@" << address << " exists already; use tarvdb passwd\n";
    return kFailed;
  }
  std::string password;
  if (!ReadRequiredPassword("New password: ", password)) return kUsage;
  tarv::ora::CreateSchema(address, user, password);
  std::cerr << "tarvdb: created " << tarv::ora::SchemaFile(address, user) << "\n";
  return kOk;
}

int Passwd(const std::string& address, const std::string& user) {
  std::string current, fresh;
  if (!ReadRequiredPassword("Current password: ", current) || !ReadRequiredPassword("New password: ", fresh)) {
    return kUsage;
  }
  if (auto server = tarv::ora::ServerAddress(address)) {
    tarv::ora::ChangeServerPassword(*server, user, current, fresh);
  } else {
    Login(address, user, current)->Disconnect();
    tarv::ora::ChangePassword(address, user, fresh);
  }
  std::cerr << "tarvdb: password changed\n";
  return kOk;
}

// Runs one file in one transaction: committed at its end, rolled back at
// its first failing statement.
int RunFile(TOraSession& s, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "tarvdb: cannot read " << file << "\n";
    return kFailed;
  }
  std::stringstream text;
  text << in.rdbuf();
  s.StartTransaction();
  const auto target = s.OnServer() ? tarv::ora::SqlTarget::Server : tarv::ora::SqlTarget::Embedded;
  for (const auto& stmt : tarv::ora::SplitScript(text.str(), target)) {
    try {
      auto st = s.Prepare(stmt.sql);
      st->Execute();
      if (st->IsQuery()) {
        int n = st->ColumnCount();
        while (st->Next()) {
          std::string line;
          for (int i = 0; i < n; ++i) line += (i ? "\t" : "") + Show(st->Column(i), st->ColumnType(i));
          std::cout << line << "\n";
        }
      }
    } catch (const EOraError& e) {
      s.Rollback();
      std::cout << std::flush;
      std::cerr << file << ":" << stmt.line << ": " << e.Message() << "\n";
      return kFailed;
    }
  }
  s.Commit();
  return kOk;
}

int Run(const std::string& address, const std::string& user, const std::vector<std::string>& files) {
  std::string password;
  if (!ReadRequiredPassword("Password: ", password)) return kUsage;
  auto s = Login(address, user, password);
  for (const auto& f : files) {
    int rc = RunFile(*s, f);
    if (rc != kOk) return rc;
  }
  std::cout << std::flush;
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    Usage(std::cout);
    return kOk;
  }
  std::string admin = "postgres";
  if (args.size() >= 3 && args[0] == "create" && args[1] == "--admin") {
    admin = args[2];
    args.erase(args.begin() + 1, args.begin() + 3);
  }
  if (args.size() < 3) return UsageError();
  const std::string& cmd = args[0];
  try {
    // No settings file is the usual case for files only: nothing to report.
    std::error_code ec;
    if (std::filesystem::exists(InstallSettingsFilePath(), ec)) ApplyServerAddressSettings();
    if (cmd == "create" && args.size() == 3) return Create(args[1], args[2], admin);
    if (cmd == "passwd" && args.size() == 3) return Passwd(args[1], args[2]);
    if (cmd == "run" && args.size() >= 4) return Run(args[1], args[2], {args.begin() + 3, args.end()});
    return UsageError();
  } catch (const EOraError& e) {
    std::cerr << "tarvdb: " << e.Message() << "\n";
    return IsLoginError(e) ? kLogin : kFailed;
  } catch (const std::exception& e) {
    std::cerr << "tarvdb: " << e.what() << "\n";
    return kFailed;
  }
}
