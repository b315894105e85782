#pragma once
// Test helpers shared by every suite: a private temporary folder per fixture
// and a scoped environment variable.
#include <filesystem>
#include <optional>
#include <string>

namespace tarv::test {

// A fresh folder under the system temporary folder, removed with everything
// in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets (or unsets, with nullopt) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);

// How many times what stands in text, counting runs that do not overlap.
int Occurrences(const std::string& text, const std::string& what);

// A machine registry file whose log key sends the logs, switched on, to
// logFolder.
std::string RegistryWithLogKey(const std::string& logFolder);

}  // namespace tarv::test
