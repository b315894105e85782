#pragma once
// The older store of connection profiles, kept in the machine registry under
// "\Software\Kelto\Tarv\Profiles\<profile>" with a check copy of the password
// under "\Software\vodiredeze\Tarv\Profiles\<profile>". Profiles now live in
// files (ProfilSupport); this store is only read once, to convert what an
// older installation left there.
//
// The unit also holds what both profile stores share: the profile record,
// the profile-name rule, the scrambler of sensitive values, the built-in
// connection defaults (read from the installation settings, never compiled
// in) and the host's command line.
//
// The scrambler is obfuscation, not encryption: anyone with this code reads
// the values back. It is kept byte for byte because the station's other
// programs read and write the same files and keys; what protects the values
// is that only their owner may read the files.
//
// Thread use: the host's thread only; nothing here takes a lock.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/Registry.h"

// One connection profile. Texts are UTF-8 here; files and registry values hold
// them in code page 1250, cut to 255 characters.
struct TRecTarvProfile {
  std::string StationName;  // selects "\WORKSTATIONS\<station name>" of the database registry
  std::string DBUserName;
  std::string DBPassword;
  std::string DBname;    // alias or service name
  std::string DBSerwer;  // server of a direct connection
  std::string DBPort;    // its port, as text
  bool DBNetON = false;  // use the direct connection
};

// Blanks trimmed; an empty name is "Default". Both stores name profiles so.
std::string NormalizeProfileName(const std::string& name);

// ------------------------------------------------------------------ scrambler

// CRC-16/ARC: reflected polynomial 0x8005, initial value 0, no final XOR.
uint16_t Crc16Arc(std::string_view bytes);

// The scrambled form of a value: a four-digit checksum, then the hex digits of
// the time stamp "yymmzzzddnnsshh" (of the current clock) and the value in
// code page 1250, each byte rotated. Differs from one call to the next.
std::string Szyfr(const std::string& value);
// The value back; empty when the checksum or the digits do not match.
std::string DeSzyfr(const std::string& text);
// Whether a scrambled text is whole: its checksum and digits match. DeSzyfr
// gives the same empty text for a damaged line and for a scrambled empty value.
bool SzyfrIntact(const std::string& text);
// The time stamp of a scrambled value as "yy.mm.dd  hh:nn"; empty when it
// does not unscramble.
std::string DeSzyfrDate(const std::string& text);

// -------------------------------------------------- installation defaults

// Built-in connection defaults, read from the installation settings with the
// documented values as fallbacks. The passwords have no fallback: a missing
// setting is an empty password, so a connect on it fails cleanly.
namespace tarv::profile {
std::string DefaultUserName();         // "tarv": the usual station user
std::string InstallUserName();         // "system": the installation profile's user
std::string CentralaUserName();        // "centrala": the head-office profile's user
std::string DefaultDatabaseName();     // "xe"
std::string DefaultPort();             // "1521"
std::string DefaultStationName();      // "SERV"
std::string DefaultProfilePassword();  // of "Default" and "Install", and of the older store
std::string CentralaProfilePassword(); // of "Centrala"
std::string PresetPassword();          // assumed when a profile file does not read
std::string LegacyPresetPassword();    // assumed when an older-store profile does not read
std::string LegacyDatabaseName();      // "tarv": the older store's preset database name
std::string LegacyServer();            // "127.0.0.1": the older store's preset server
}  // namespace tarv::profile

// -------------------------------------------------------------- command line

// The host's command-line parameters (argv[1..] from /proc/self/cmdline).
std::vector<std::string> HostCommandLineParams();
// Pretends the host was started with these parameters; nullopt restores the
// real command line.
void SetHostCommandLineForTest(std::optional<std::vector<std::string>> params);

// ------------------------------------------------------------ the older store

class TProfileList_AtReg {
 public:
  // Lists the profiles of the store (ReadAllProfiles).
  TProfileList_AtReg();
  ~TProfileList_AtReg();
  TProfileList_AtReg(const TProfileList_AtReg&) = delete;
  TProfileList_AtReg& operator=(const TProfileList_AtReg&) = delete;

  const std::string& ErrorMsg() const { return FErrorMsg; }

  // Names of the profile keys, in registry order.
  std::vector<std::string> ProfList;

  // Fills ProfList from the subkeys of the profiles key, creating the key when
  // it is missing and the registry may be written; empty when it is neither.
  void ReadAllProfiles();
  // Reads one profile into the record (emptied first); the result of
  // ReadProfileNET. A version-2 profile whose check copy disagrees with its
  // password reads false, with the password replaced by an error text.
  bool ReadProfileNET2(const std::string& aProfile, TRecTarvProfile& RecProfile);
  bool ReadProfileNET(const std::string& aProfile, std::string& StationName, std::string& User,
                      std::string& Pass, std::string& DBname, std::string& Serwer, std::string& Port,
                      bool& NetON);
  // Version 1: the plain values `stationName` and `DBConnectStr` (trimmed).
  // False when the profile is not listed or its key does not read.
  bool ReadProfile(const std::string& aProfile, std::string& StationName, std::string& ConnectStr);
  // Version 2 with its check copy; then ReadAllProfiles. False when the key
  // cannot be opened or written.
  bool WriteProfileNET(const std::string& aProfile, const std::string& StationName, const std::string& User,
                       const std::string& Pass, const std::string& DBname, const std::string& Serwer,
                       const std::string& Port, bool NetON);
  bool WriteProfileNET2(const std::string& aProfile, const TRecTarvProfile& RecProfile);
  // Version 1; then ReadAllProfiles.
  bool WriteProfile(const std::string& aProfile, const std::string& StationName, const std::string& ConnectStr);
  // 1 when the key does not open or holds only plain values, else the version
  // it records (2 for keys written by WriteProfileNET).
  int GetProfileVer(const std::string& aProfile);

  bool GetpropertyNET(const std::string& aProfile);
  std::string GetWorkstationName(const std::string& aProfile);
  std::string GetPassNET(const std::string& aProfile);
  // The time stamp of the scrambled workstation name.
  std::string ReadModifyDateTime(const std::string& aProfile);
  // user/password@database, or user/password@server:port:database for a
  // direct connection unless OnlyInStandardStyle.
  std::string GetConnectionStr(const std::string& aProfile, bool OnlyInStandardStyle);
  std::string GetConnectionStrAs(const std::string& aProfile, const std::string& ToUser, const std::string& Pass,
                                 bool OnlyInStandardStyle);
  std::string GetConnectionStrUserPass(const std::string& aProfile);

  bool ProfileExist(const std::string& aProfile) const;
  // Leaves a deletion marker key, removes the profile's key; ReadAllProfiles.
  bool DelProfil(const std::string& aProfile);
  int PCount() const { return static_cast<int>(ProfList.size()); }
  std::string GetProfileName(int index) const;
  // The files took over: nothing to convert here.
  bool MakeConversion() { return true; }
  // The text after the first parameter that begins with "-P=" or "-PROFILE=";
  // else domyslnyProfil, "Default" when that is empty.
  std::string GetCheckProfileParam(const std::string& domyslnyProfil);

  void SaveOraVerInfo(const std::string& info);
  std::string LoadOraVerInfo();

 private:
  // The listed spelling of a profile, when it is listed.
  std::optional<std::string> FindListed(const std::string& name) const;
  // Opens a key for reading, first creating it when the registry may be written.
  bool OpenCreatingWhenAllowed(const std::string& key);

  std::unique_ptr<TRegistry> Rejestr;  // read access; writing methods use their own
  std::string FErrorMsg;
};
