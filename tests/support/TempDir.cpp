/*
 * Gives tests throwaway folders and environment values that are undone when their objects go away,
 * with small helpers for file bytes, text counts and a registry file.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tarv::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarv-test-XXXXXX").string();
  // mkdtemp replaces the X's in pattern's own buffer, so path_ is taken after the call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors go to ec because a destructor must not throw.
  std::error_code ec;
  // Tests make folders read-only on purpose; give the owner its rights back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Comes before the increment that steps into the entry, so a closed folder is open again when
    // its contents are listed.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  // The iterator does not visit the top folder itself.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // Copied before setenv, which may invalidate getenv's pointer. old_ stays nullopt for a variable
  // that was not set, so the destructor unsets it again.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) setenv(name_.c_str(), value->c_str(), 1);
  else unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_) setenv(name_.c_str(), old_->c_str(), 1);
  else unsetenv(name_.c_str());
}

std::string ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  // For a file that did not open nothing is inserted, so the result is empty.
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  // Goes on after the whole match: "aa" in "aaaa" is found at 0 and 2, giving 2 and not 3.
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

std::string RegistryWithLogKey(const std::string& logFolder) {
  return "REGEDIT4\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Kelto\\Log]\r\n"
         "\"Log\"=\"" + logFolder + "\"\r\n"
         "\"ZapisLogow\"=dword:00000001\r\n";
}

}  // namespace tarv::test
