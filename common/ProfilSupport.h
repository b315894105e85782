#pragma once
// Connection profiles: one small text file per profile in the folder
// "Profile" beside the host executable, named after the profile with the
// extension ".TarvProfil". Twelve lines in code page 1250 with CR LF:
//
//   0  the profile name (filtered)      6  DBname, scrambled
//   1  DBUserName                       7  DBSerwer, scrambled
//   2  DBname                           8  DBPort, scrambled
//   3  StationName, scrambled           9  "1"/"0" for DBNetON and a random number, scrambled
//   4  DBUserName, scrambled           10  a blank
//   5  DBPassword, scrambled           11  a blank
//
// The scrambling (ProfilSupportAtReg.h) only obfuscates; the folder (0700)
// and the files (0600) are readable by their owner alone. Files are found
// whatever the letter case of their names, as on the machines they came from.
//
// One list exists per process: CreateProfileList makes it on first use and
// FreeProfileList (the unit's unload step) frees it. Every operation reads the
// file again, so a profile changed on disk is seen at the next connect. No
// operation raises: errors land in ErrorMsg and in the log "tarvProfil_.log".
//
// Thread use: the host's thread only; the list takes no lock.
#include <string>
#include <vector>

#include "common/ProfilSupportAtReg.h"

// The form of a connect string.
enum TConnectStringInStandardStyle : int {
  issNo = 0,                     // user/password@server:port/database for a direct connection
  issYes = 1,                    // user/password@database, always
  issNoWithoutDatabaseName = 2,  // user/password@server:port for a direct connection
};

// Equal after ASCII upper-casing, or else after full upper-casing.
bool SameProfileName(const std::string& a, const std::string& b);
// The name as it is stored: only digits, ASCII letters and the Polish letters
// other than Ś and ś remain.
std::string FilterProfileName(const std::string& name);

class TProfileList {
 public:
  // Finds (and creates) the profile folder and reads it; on a machine without
  // profiles converts the older registry store once, or else writes the
  // default profiles "Default", "Install" and "Centrala" (each only when the
  // installation settings give its password), all or none. A default profile
  // left with an empty password gets the settings' password once they give
  // one; one whose file is damaged is written again. A problem with the
  // settings file goes to the log.
  TProfileList();
  TProfileList(const TProfileList&) = delete;
  TProfileList& operator=(const TProfileList&) = delete;

  const std::string& ErrorMsg() const { return FErrorMsg; }
  // A default profile this start had to write could not be written (the
  // profile log says why); the next start writes it again.
  bool DefaultsIncomplete() const { return FDefaultsIncomplete; }
  void SetErrorMsg(const std::string& msg) { FErrorMsg = msg; }

  std::vector<std::string> ProfList;     // profile names in the folder, sorted, ignoring case
  std::string Aplikacja;                 // host executable's file name
  std::string DomyslnyKatalogAplikacji;  // its folder, with a trailing '/'
  std::string DomyslnyKatalogProfili;    // DomyslnyKatalogAplikacji + "Profile/"
  std::string LastFileName;              // the profile file path built last

  // Host name and folders; creates the profile folder when it is missing.
  void UstawDomyslnyKatalogProfili();
  // Lists the profile files of the folder into ProfList.
  void ReadAllProfiles();

  // Reads a profile into the record, which starts from the preset record and
  // keeps whatever was read. True when the file exists, its first line is the
  // profile's name and it holds a user name and a password.
  bool ReadProfileNET2(const std::string& aProfile, TRecTarvProfile& RecProfile);
  // Writes the profile file, replacing it. False (and ErrorMsg) when it cannot.
  bool WriteProfileNET2(const std::string& aProfile, const TRecTarvProfile& RecProfile);
  bool ReadProfileNET(const std::string& aProfile, std::string& StationName, std::string& User, std::string& Pass,
                      std::string& DBname, std::string& Serwer, std::string& Port, bool& NetON);
  // WriteProfileNET2, then ReadAllProfiles.
  bool WriteProfileNET(const std::string& aProfile, const std::string& StationName, const std::string& User,
                       const std::string& Pass, const std::string& DBname, const std::string& Serwer,
                       const std::string& Port, bool NetON);
  // Writes every readable profile of the older registry store as a file.
  bool MakeConversion();

  int PCount() const { return static_cast<int>(ProfList.size()); }
  std::string GetProfileName(int index) const;
  int GetProfileVer() const { return 3; }
  bool ProfileExist(const std::string& aProfile);
  bool DelProfil(const std::string& aProfile);
  bool ChangeStationName(const std::string& aProfile, const std::string& NewStationName);
  // Copies a readable profile to a new name other than "Default" and "DefaultBakup".
  bool CopyProfile(const std::string& FromProfile, const std::string& ToProfile);
  // Makes the profile "Default", keeping the old one as "DefaultBakup" (and
  // that one as "DefaultBakupBak").
  bool UstawJakoDomyslny(const std::string& aProfile);

  // The connect string of a profile; a profile that does not read gives the
  // preset record's. Clears ErrorMsg first; empty on an error.
  std::string GetConnectionStr(const std::string& aProfile, TConnectStringInStandardStyle InStandardStyle);
  // DBNetON of the profile; false when it does not read.
  bool GetpropertyNET(const std::string& aProfile);
  // StationName of the profile; empty when it does not read.
  std::string GetWorkstationName(const std::string& aProfile);
  // user/password of the profile, or the installation user with the default password.
  std::string GetConnectionStrUserPass(const std::string& aProfile);
  // The profile's address with another user and password.
  std::string GetConnectionStrAs(const std::string& FromProfile, const std::string& ToUser, const std::string& Pass,
                                 bool OnlyInStandardStyle);
  // server:port/database for a direct connection, else the database name.
  static std::string GetFormatedAdres(const TRecTarvProfile& RecProfile);
  // server:port for a direct connection, else the database name.
  static std::string GetFormatedAdres2(const TRecTarvProfile& RecProfile);

  // The language code of the file "Jezyk.TarvProfilKod", written as "PL" when missing.
  std::string GeLangCode();
  // Whether a parameter of the host asks for a profile ("-P=" or "-PROFILE=").
  bool GetRunWithProfile();
  // The profile a parameter "-PROFIL=", "-P=" or "-PROFILE=" names; else
  // domyslnyProfil, "Default" when that is empty.
  std::string GetCheckProfileParam(const std::string& domyslnyProfil);

  static std::string Szyfr(const std::string& value) { return ::Szyfr(value); }
  static std::string DeSzyfr(const std::string& text) { return ::DeSzyfr(text); }
  static std::string DeSzyfrDate(const std::string& text) { return ::DeSzyfrDate(text); }

  // The file of a profile: the existing file whose name matches whatever its
  // letter case, else the path to create. Sets LastFileName.
  std::string ProfileFileName(const std::string& aProfile);

  // A line of the profile log (tarvProfil_<date>.log).
  void WriteProfileLog(const std::string& text);

 private:
  struct DefaultProfile {
    const char* name;
    TRecTarvProfile record;  // password empty when the settings give none
  };
  // "Default", "Install" and "Centrala" as the installation settings make them.
  static std::vector<DefaultProfile> DefaultProfiles();
  // The defaults at a first start, marked by the file pending while they are written.
  void WriteDefaultProfiles(const std::string& pending);
  // A default profile written without its password gets the settings' one;
  // one whose file is damaged is written again.
  void RepairDefaultProfiles();
  // Reads the file into r; why the profile does not read, empty when it does.
  // Raises when the file cannot be read.
  std::string ReadProfileFile(const std::string& name, const std::string& path, TRecTarvProfile& r);

  void AppendError(const std::string& msg) { FErrorMsg += "\n" + msg; }

  std::string FErrorMsg;
  bool FDefaultsIncomplete = false;
};

// The process-wide list: created on the first call (true when it exists).
bool CreateProfileList();
// The list, or nullptr before CreateProfileList.
TProfileList* ProfileList();
// Frees the list and clears the variable; the unit's unload step.
void FreeProfileList();

// Unit load and unload for the library's unit sequence: the load step puts
// the unit back to its initial state (no list), the unload step frees the list.
void ProfilSupportInitialization();
void ProfilSupportFinalization();
