#pragma once
// The machine registry (the HKEY_LOCAL_MACHINE hive the system reads its log
// settings and older profiles from), kept in one text file in the registry
// export format:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Kelto\Log]
//   "Log"="/var/log/tarv/"
//   "ZapisLogow"=dword:00000001
//
// The file is TARV_REGISTRY, default /etc/tarv/registry.reg. Every write
// re-reads the file under an exclusive lock (flock on "<file>.lock"), applies
// the change and replaces the file atomically (write, fsync, rename), so two
// processes never lose each other's values. A process that may not write the
// file (or its folder) still reads it; its writes fail and create nothing.
// The file is parsed again only when it has changed (another inode, size or
// time); a lookup costs one step per segment of the key's path.
//
// Thread use: a TRegistry object belongs to one thread; any number of objects
// may be used at once from several threads and processes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"

TARV_DECLARE_EXCEPTION(ERegistryException, Exception);

namespace tarv::win {
// The registry file in force: $TARV_REGISTRY or /etc/tarv/registry.reg.
std::string RegistryFilePath();
// How many times the process has parsed a registry file.
size_t RegistryParseCountForTest();
}  // namespace tarv::win

// Key paths are relative to HKEY_LOCAL_MACHINE, backslash-separated, case
// insensitive, with or without a leading backslash ("\Software\Kelto\Log").
class TRegistry {
 public:
  enum class Access { Read, Write };
  enum class DataType { None, String, Integer, Binary };

  explicit TRegistry(Access access = Access::Write);
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Opens a key. With canCreate the key (and its missing parents) is created
  // when missing; that needs Write access and a writable file. False when the
  // key does not exist and was not created.
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  bool KeyExists(const std::string& key);
  bool DeleteKey(const std::string& key);
  std::vector<std::string> GetKeyNames();    // sub-keys of the open key
  std::vector<std::string> GetValueNames();  // values of the open key

  bool ValueExists(const std::string& name);
  DataType GetDataType(const std::string& name);
  // Reads throw ERegistryException when the value is missing or of another type
  // (ReadString of a missing value gives "" as the class library does).
  std::string ReadString(const std::string& name);
  int32_t ReadInteger(const std::string& name);
  bool ReadBool(const std::string& name);  // an integer, non-zero = true
  std::vector<uint8_t> ReadBinaryData(const std::string& name);
  // Writes throw ERegistryException when no key is open for writing or the file
  // cannot be written.
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int32_t value);
  void WriteBool(const std::string& name, bool value);
  void WriteBinaryData(const std::string& name, const std::vector<uint8_t>& value);
  bool DeleteValue(const std::string& name);

  const std::string& CurrentPath() const { return current_; }

 private:
  Access access_;
  std::string current_;  // path of the open key below the root, as first spelled
  bool open_ = false;
  bool writable_ = false;
};
