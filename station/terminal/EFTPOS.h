#pragma once
// The login-time import of the card programme's tables: the head office
// drops data files into an import folder; after a user logs in the station
// program runs TImportOnUserLogin, which loads each file into its station
// table in one transaction, stores the file's version, moves the file to the
// archive folder and, for the group-products file, sends the new tables to
// the payment terminal. A file whose import failed stays where it is and is
// tried again at the next login, except a group-products file whose content
// is damaged: that one is moved to the archive folder with kRejectedSuffix
// added to its name, and logged in "EFTPOS_.log", so that newer files load.
//
// Inside the plug-ins only the two class factories are registered (at load);
// the import module and the terminal driver are the station program's, so
// the login method does nothing there.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/ora/OraLoader.h"
#include "platform/ora/OraSQL.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/controls/ExtCtrls.h"
#include "platform/win/ComObj.h"

// The payment terminal's driver, as the station program provides it.
class IEFTPOSTerminal {
 public:
  virtual ~IEFTPOSTerminal() = default;
  // Starts sending the tables of folder dir; 0 when accepted.
  virtual int32_t Upload(const std::u16string& dir) = 0;
  // Starts activating version; 0 when accepted.
  virtual int32_t Activate(int32_t version, int32_t flags) = 0;
  // The state of the running operation: 4 done, 5 failed, others busy.
  virtual int32_t State() = 0;
  // The text of the last error.
  virtual std::string ErrorText() = 0;
};

inline constexpr const char* kRejectedSuffix = ".odrzucony";

inline constexpr int32_t kTerminalDone = 4;
inline constexpr int32_t kTerminalFailed = 5;

class TdmEFTPOS : public TDataModule {
 public:
  explicit TdmEFTPOS(TComponent* owner);

  TOraLoader* OraLoader;
  TOraSQL* OraSQL;
  TTimer* Timer;

  // Settings (ReadImportSettings).
  std::string TerminalID;
  bool Plugged = false;
  std::string TerminalVerGrProd;
  std::string TerminalCOM;
  int32_t NrStacji = 0;
  int32_t VerGrProd = 0;
  int32_t VerProdGr = 0;
  int32_t VerProdFlota = 0;
  int32_t VerBank = 0;
  std::string SAPDir;
  std::string SAPDirImport;
  std::string SAPDirArch;
  bool Logout = true;

  // How long a terminal operation may take before the import gives up on
  // it and reports the wait as failed.
  uint32_t TerminalWaitLimitMs = 10 * 60 * 1000;

  void ReadImportSettings();
  // Imports the first file of each kind found in the import folder. An
  // error of a fleet-groups or bank file leaves with that error.
  void ImportFiles();

  void ImportGrProd(const std::filesystem::path& file);
  void ImportProd(const std::filesystem::path& file);
  void ImportGrupFlot(const std::filesystem::path& file);
  void ImportBank(const std::filesystem::path& file);

 private:
  // Empties table and bulk-loads it with the rows putRows puts, then runs
  // afterLoad, all in one transaction; rolled back and raised on any error.
  void LoadTable(const std::string& table, const std::function<void(TOraLoader*)>& putRows,
                 const std::function<void()>& afterLoad);
  void Archive(const std::filesystem::path& file);
  // Moves a file that cannot be loaded into the archive folder under a
  // rejected name, and logs why.
  void SetAside(const std::filesystem::path& file, const std::string& why);
  void UploadToTerminal(int32_t version);
  // Waits for the terminal's running operation; true when it is done.
  bool WaitForTerminal();
};

// The unit's variables, set by the station program (nullptr in the plug-ins).
extern TdmEFTPOS* dmEFTPOS;
extern IEFTPOSTerminal* EFTPOSTerminal;

// The object the station program creates after a user logged in.
class TImportOnUserLogin : public TComObject {
 public:
  // ReadImportSettings and ImportFiles on the unit's import module, when
  // there is one.
  void UserLoginAfter();
};

inline constexpr const char* kImportOnUserLoginClassID = "{2B61F4D3-6137-4738-B611-E0CC78E09159}";
inline constexpr const char* kUserLoginAfterCategory = "{52940700-4F7A-4C63-B118-37A377D4B869}";

void ShowTerminalError(const std::string& Text);

// The process-wide category list: category identifiers with the class
// identifiers entered under them, both sorted.
void RegisterClassInCategory(const std::string& category, const std::string& classID);
std::vector<std::string> ClassesInCategory(const std::string& category);

// Registration at load and release at unload (the unit load sequence).
void EFTPOSInitialization();
void EFTPOSFinalization();
