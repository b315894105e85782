/*
 * Keeps connection profiles as small text files and turns them into connect strings. Constructing
 * the list finds the profile folder and reads its file names; an empty folder is then filled from
 * the older store or with default profiles, while a filled one has its damaged defaults mended.
 * After that, ReadProfileNET2 and WriteProfileNET2 carry the public operations: they build the
 * path with ProfileFileName and go to the disk on each call. ProfList is only a snapshot of the
 * names, so after a write it is out of date until ReadAllProfiles runs. Failures become log lines,
 * FErrorMsg text and return values.
 */
#include "common/ProfilSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include "common/DebugUt.h"
#include "common/InstallSettings.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/Utf8.h"
#include "platform/win/CodePage.h"
#include "platform/win/ExePath.h"
#include "platform/win/FileWrite.h"
#include "platform/win/PrivateFiles.h"

namespace fs = std::filesystem;
using namespace tarv::profile;

namespace {

// Also the middle part of the language file's name in GeLangCode, so changing it moves that file
// too.
constexpr const char* kExt = ".TarvProfil";
// In the profile folder while the first start writes the default profiles.
constexpr const char* kDefaultsPending = ".TarvProfilDomyslne";
constexpr const char* kProfileLogName = "tarvProfil_.log";
// Applies to folder, name and extension together, so a deep folder leaves less room for the name.
constexpr size_t kMaxProfilePath = 255;
// Why a profile that is whole does not read.
constexpr const char* kNoUser = "brak użytkownika";
// RepairDefaultProfiles compares the cause it gets back with this text and the two damage texts
// below, so ReadProfileFile has to return exactly these constants for a repair to happen.
constexpr const char* kNoPassword = "brak hasła";
// Why a profile is missing or damaged.
constexpr const char* kNoFile = "brak pliku";
constexpr const char* kDamagedUser = "uszkodzona linia 4 (użytkownik)";
constexpr const char* kDamagedPassword = "uszkodzona linia 5 (hasło)";
constexpr const char* kCut = "List index out of bounds";

// What a read that cannot fill a field leaves in it.
TRecTarvProfile PresetRecord() {
  TRecTarvProfile r;
  r.DBUserName = DefaultUserName();
  r.DBPassword = PresetPassword();
  r.DBname = DefaultDatabaseName();
  r.DBPort = DefaultPort();
  return r;
}

// Expects one byte of code page 1250, not UTF-8. The parameter is unsigned because a plain char
// from 0x80 up may be negative and would then match nothing in the table.
bool KeptInName(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  // Ź ź Ł Ą Ż ł ą ż Ć Ę Ń Ó ć ę ń ó in code page 1250; Ś and ś are not kept.
  static constexpr unsigned char kPolish[] = {0x8F, 0x9F, 0xA3, 0xA5, 0xAF, 0xB3, 0xB9, 0xBF,
                                              0xC6, 0xCA, 0xD1, 0xD3, 0xE6, 0xEA, 0xF1, 0xF3};
  return std::find(std::begin(kPolish), std::end(kPolish), c) != std::end(kPolish);
}

// Reads errno at the moment of the call, so it has to run before another system call can change
// it.
std::string ErrnoText() { return std::strerror(errno); }

bool FileExists(const std::string& path) {
  // With an error code, a missing or unreachable path gives false instead of an exception.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Position of the first ASCII-case-insensitive occurrence of what in s.
size_t FindIgnoringCase(const std::string& s, const std::string& what) {
  // toupper is undefined for negative values, and the bytes of Polish letters may be negative as
  // char, hence the casts to unsigned char.
  auto it = std::search(s.begin(), s.end(), what.begin(), what.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  });
  return it == s.end() ? std::string::npos : static_cast<size_t>(it - s.begin());
}

// The existing file at path, compared without regard to letter case of its
// name when the exact name is missing; else path itself.
std::string FindCaseInsensitive(const std::string& path) {
  // The exact name wins when two files differ only in letter case, and it spares the folder scan.
  if (FileExists(path)) return path;
  fs::path p(path);
  // A bare file name has no parent, and the iterator needs a real folder. The result below is
  // still built from the original parent, so no "./" gets added to it.
  fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::string wanted = p.filename().string();
  std::error_code ec;
  // An unreadable folder sets ec and ends the loop, and the caller gets its own path back. With
  // several matches the first in directory order is taken, which is not a fixed order.
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    if (SameText(it->path().filename().string(), wanted)) return (p.parent_path() / it->path().filename()).string();
  }
  return path;
}

// Reads until read returns 0, so the size need not be known beforehand and short reads are simply
// appended. Throws on an open or read failure; an empty file gives an empty string.
std::string LoadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Exception("Cannot open file \"" + path + "\". " + ErrnoText());
  std::string bytes;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal arrived before any data did; the read is repeated, not reported as an error.
      if (errno == EINTR) continue;
      // Taken before close, which may overwrite errno.
      std::string err = ErrnoText();
      ::close(fd);
      throw Exception("Cannot read file \"" + path + "\". " + err);
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Replaces the file as a whole, readable by its owner only, so a failed write
// never leaves half a profile.
void SaveFile(const std::string& path, const std::string& bytes) {
  // ReplaceFile returns the error number itself, 0 meaning success, so the message is made from
  // err and not from errno.
  if (int err = tarv::win::ReplaceFile(path, bytes, tarv::win::kPrivateFileMode))
    throw Exception("Cannot create file \"" + path + "\". " + std::strerror(err));
}

// A plain line of the file is never read back, but a line break in it would
// shift every line after it.
std::string PlainLine(const std::string& value) {
  // Each break character becomes one blank, so a CR LF pair leaves two blanks and the line count
  // of the file stays fixed.
  std::string line = tarv::win::Utf8ToCp1250(value);
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line;
}

int RandomFrom100() {
  static std::mt19937 gen{std::random_device{}()};
  // Gives 100 to 10098, three to five digits. WriteProfileNET2 puts it after the flag digit, and
  // the reader looks at that first digit alone.
  return 100 + std::uniform_int_distribution<int>(0, 9998)(gen);
}

std::unique_ptr<TProfileList>& TheList() {
  // A function-local static is made on first use, so it does not depend on the order of static
  // initialization. Callers get a reference so that they can fill or reset the slot itself.
  static std::unique_ptr<TProfileList> list;
  return list;
}

}  // namespace

bool SameProfileName(const std::string& a, const std::string& b) {
  return UpperCase(a) == UpperCase(b) || AnsiUpperCase(a) == AnsiUpperCase(b);
}

std::string FilterProfileName(const std::string& name) {
  std::string kept;
  // Filtering runs on code page 1250, where each letter is one byte and is kept or dropped whole.
  // "Dział 1-A" becomes "Dział1A"; names that differ only in dropped characters come out the same.
  for (unsigned char c : tarv::win::Utf8ToCp1250(name)) {
    if (KeptInName(c)) kept += static_cast<char>(c);
  }
  return tarv::win::Cp1250ToUtf8(kept);
}

// ---------------------------------------------------------------- TProfileList

TProfileList::TProfileList() {
  try {
    // Has to come first: the log lines take their prefix from Aplikacja, and everything below uses
    // the folder it sets.
    UstawDomyslnyKatalogProfili();
    WriteProfileLog("Start");
    WriteProfileLog("Aplikacja :" + DomyslnyKatalogAplikacji);
    WriteProfileLog("Profile   :" + DomyslnyKatalogProfili);
    const std::string settingsProblem = InstallSettingsProblem();
    if (!settingsProblem.empty()) WriteProfileLog(settingsProblem);
    ReadAllProfiles();
    const std::string pending = DomyslnyKatalogProfili + kDefaultsPending;
    // The mark means an earlier start broke off while writing the defaults. Conversion is then
    // skipped, and the defaults are written again even if some profiles already exist.
    const bool interrupted = FileExists(pending);
    if (ProfList.empty() && !interrupted) {
      MakeConversion();
      // MakeConversion's result does not tell whether anything was converted, so the folder is
      // read again and ProfList decides whether defaults are still needed.
      ReadAllProfiles();
      if (!ProfList.empty()) WriteProfileLog("Brak profili - Wykonano konwersje z rejestrów windows");
    }
    if (ProfList.empty() || interrupted) {
      WriteProfileLog("Brak profili - Tworze domyślne");
      WriteDefaultProfiles(pending);
      ReadAllProfiles();
    } else {
      RepairDefaultProfiles();
    }
  } catch (...) {
    // The list is made on the way to a connect, which must go on without it.
  }
}

std::vector<TProfileList::DefaultProfile> TProfileList::DefaultProfiles() {
  // One record is changed step by step and copied into the list at each push_back, so the order of
  // the assignments matters: "Install" takes over the password set for "Default", and all three
  // share station, database and port.
  TRecTarvProfile r;
  r.StationName = DefaultStationName();
  r.DBname = DefaultDatabaseName();
  r.DBPort = DefaultPort();
  std::vector<DefaultProfile> out;
  r.DBUserName = DefaultUserName();
  r.DBPassword = DefaultProfilePassword();
  out.push_back({"Default", r});
  r.DBUserName = InstallUserName();
  out.push_back({"Install", r});
  r.DBUserName = CentralaUserName();
  r.DBPassword = CentralaProfilePassword();
  out.push_back({"Centrala", r});
  return out;
}

// All or none: the mark stays until every default profile is written and
// synced, so a start that ends or fails on the way writes them again.
// Without a profile folder nothing can be written, and every connect takes
// the preset record.
void TProfileList::WriteDefaultProfiles(const std::string& pending) {
  std::error_code ec;
  const bool folder = fs::is_directory(DomyslnyKatalogProfili, ec);
  if (folder) {
    try {
      // The mark must be on disk before the first profile. Otherwise a start cut off halfway would
      // leave some profiles behind, and the next one would take the set for complete.
      SaveFile(pending, "");
    } catch (const std::exception& e) {
      FDefaultsIncomplete = true;
      WriteProfileLog(std::string("Błąd zapisu profili domyślnych: ") + e.what());
      return;
    }
  }
  bool written = true;
  for (const DefaultProfile& d : DefaultProfiles()) {
    if (d.record.DBPassword.empty()) {
      // A profile without its password never connects, and once written
      // it would keep the defaults from being written when the settings come.
      WriteProfileLog("Profil : " + std::string(d.name) + " - nie zapisano, brak hasła w ustawieniach instalacji " +
                      InstallSettingsFilePath());
      // A skipped profile leaves written true, so it does not count as a failure and does not keep
      // the mark in place.
      continue;
    }
    // The call stands to the left of && so that one failure does not keep the remaining profiles
    // from being tried.
    written = WriteProfileNET2(d.name, d.record) && written;  // a failure is logged with its reason
  }
  // Without a folder no mark was made, so there is none to remove, and FDefaultsIncomplete stays
  // false.
  if (!folder) return;
  if (!written) {
    FDefaultsIncomplete = true;
    return;
  }
  fs::remove(pending, ec);  // a mark left behind only writes the same profiles again
}

// A default profile written while the settings gave no password gets the
// one they give now; one damaged since it was written (by a program that
// writes in place, or the disk) is written again. One that reads, or is
// missing from a folder that holds others, stays as it is.
void TProfileList::RepairDefaultProfiles() {
  for (const DefaultProfile& d : DefaultProfiles()) {
    if (d.record.DBPassword.empty()) continue;
    TRecTarvProfile r = PresetRecord();
    std::string cause;
    bool cut = false;  // the file ends before its last line
    try {
      cause = ReadProfileFile(d.name, ProfileFileName(d.name), r);
    } catch (const std::exception& e) {
      cause = e.what();
      cut = cause.starts_with(kCut);
      // Other errors, such as a file that cannot be opened, say nothing about its content, so the
      // file is left alone.
      if (!cut) continue;  // a file it may not read is not its to replace
    }
    if (cause == kNoPassword) {
      // The record already holds the other fields as the file gave them, so only the password
      // changes and a station or server set by the user survives.
      r.DBPassword = d.record.DBPassword;
      WriteProfileLog("Profil : " + std::string(d.name) + " - hasło uzupełnione z ustawień instalacji");
      WriteProfileNET2(d.name, r);
    } else if (cut || cause == kDamagedUser || cause == kDamagedPassword) {
      // Fields of a damaged file cannot be relied on, so the whole default record replaces them. A
      // missing file, a missing user name or a foreign profile name matches neither branch and
      // changes nothing.
      WriteProfileLog("Profil : " + std::string(d.name) + " - " + cause + ", zapisuję profil domyślny");
      if (!WriteProfileNET2(d.name, d.record)) FDefaultsIncomplete = true;
    }
  }
}

void TProfileList::WriteProfileLog(const std::string& text) { WriteLog(kProfileLogName, Aplikacja + "  :  " + text, 3); }

void TProfileList::UstawDomyslnyKatalogProfili() {
  try {
    Aplikacja = tarv::win::HostExeName();
    DomyslnyKatalogAplikacji = tarv::win::HostExeFolder();
    std::string dir = DomyslnyKatalogAplikacji + "Profile";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      try {
        fs::path parent = fs::path(dir).parent_path();
        // Parent folders get the usual mode; only the last folder is made with mkdir, which can
        // give it 0700 from the start.
        if (!parent.empty()) fs::create_directories(parent);
        if (::mkdir(dir.c_str(), 0700) != 0) throw Exception(ErrnoText());
      } catch (const std::exception& e) {
        WriteProfileLog(std::string("Zakładanie katalogu Profile ") + e.what());
      }
    }
    // Set even when the folder could not be made: reading then finds no profiles and writing fails
    // with its own message. File names are appended directly, so the slash is needed.
    DomyslnyKatalogProfili = dir + "/";
  } catch (...) {
  }
}

void TProfileList::ReadAllProfiles() {
  // Cleared before the scan, so after an error the list holds only names found this time and no
  // stale ones.
  ProfList.clear();
  try {
    std::error_code ec;
    for (auto it = fs::directory_iterator(DomyslnyKatalogProfili, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      std::error_code fec;
      if (!it->is_regular_file(fec)) continue;
      std::string name = it->path().filename().string();
      std::string ext = kExt;
      // The extension must be the last 11 characters, in any letter case. This also keeps the
      // defaults mark and the language file out of the list, since their names go on after
      // ".TarvProfil".
      if (name.size() < ext.size() || FindIgnoringCase(name.substr(name.size() - ext.size()), ext) != 0) continue;
      name.erase(FindIgnoringCase(name, ext), ext.size());
      ProfList.push_back(name);
    }
    // A missing folder simply holds no profiles.
    if (ec && ec != std::errc::no_such_file_or_directory) throw Exception(ec.message());
  } catch (const std::exception& e) {
    WriteProfileLog(std::string("Bład odczytu profili: ") + e.what());
  }
  WriteProfileLog("Start: " + IntToStr(static_cast<int64_t>(ProfList.size())));
  // Names are compared by bytes after upper-casing, not by Polish collation. Names equal in that
  // form keep their directory order.
  std::stable_sort(ProfList.begin(), ProfList.end(),
                   [](const std::string& a, const std::string& b) { return AnsiUpperCase(a) < AnsiUpperCase(b); });
}

std::string TProfileList::ProfileFileName(const std::string& aProfile) {
  // The filter drops '/' and '.', so a profile name cannot add folders to the path. The extension
  // is appended after filtering because its dot would otherwise be lost.
  std::string path = tarv::Utf8Prefix(DomyslnyKatalogProfili + FilterProfileName(NormalizeProfileName(aProfile)) + kExt, kMaxProfilePath);
  LastFileName = FindCaseInsensitive(path);
  return LastFileName;
}

std::string TProfileList::ReadProfileFile(const std::string& name, const std::string& path, TRecTarvProfile& r) {
  if (!FileExists(path)) return kNoFile;
  std::vector<std::string> lines = SplitLines(LoadFile(path));
  // Every access by index goes through here, so a shortened file throws with the kCut prefix
  // instead of reading past the end.
  auto line = [&](size_t i) -> const std::string& {
    if (i >= lines.size()) throw Exception(kCut + (" (" + IntToStr(static_cast<int64_t>(i)) + ")"));
    return lines[i];
  };
  r.StationName = DeSzyfr(line(3));
  r.DBUserName = DeSzyfr(line(4));
  r.DBPassword = DeSzyfr(line(5));
  r.DBname = DeSzyfr(line(6));
  r.DBSerwer = DeSzyfr(line(7));
  r.DBPort = DeSzyfr(line(8));
  // The added "0" gives an empty text a first character, which then reads as false. "1100" gives
  // true and "0537" gives false.
  r.DBNetON = (DeSzyfr(line(9)) + "0")[0] == '1';
  const std::string stored = tarv::win::Cp1250ToUtf8(line(0));
  if (!SameProfileName(stored, name)) return "plik należy do profilu " + stored;
  // An empty result may mean an empty value or a line that does not decode. SzyfrIntact on the raw
  // line tells them apart, and the repair of default profiles depends on the difference.
  if (r.DBUserName.empty()) return SzyfrIntact(line(4)) ? kNoUser : kDamagedUser;
  if (r.DBPassword.empty()) return SzyfrIntact(line(5)) ? kNoPassword : kDamagedPassword;
  return {};
}

bool TProfileList::ReadProfileNET2(const std::string& aProfile, TRecTarvProfile& RecProfile) {
  // Overwrites whatever the caller had in the record, so old values never mix with the ones read.
  RecProfile = PresetRecord();
  std::string name = NormalizeProfileName(aProfile);
  std::string path;
  std::string cause;
  try {
    path = ProfileFileName(name);
    cause = ReadProfileFile(name, path, RecProfile);
  } catch (const std::exception& e) {
    // Errors add up in FErrorMsg until GetConnectionStr or SetErrorMsg replaces them. A missing
    // file or a wrong name is returned as a cause, not thrown, so it reaches the log but not
    // FErrorMsg.
    AppendError(e.what());
    WriteProfileLog("Błąd odczytu profilu: " + name + "\n" + e.what());
    cause = e.what();
  }
  if (cause.empty()) {
    // The password is deliberately absent from this line; keep it so when adding fields.
    WriteProfileLog("Profil : " + name + " - " + RecProfile.DBUserName + " " + RecProfile.DBSerwer + " " +
                    RecProfile.DBname + "   " + path);
  } else {
    WriteProfileLog("Profil : " + name + " - Błąd odczytu lub brak pliku: " + path + " (" + cause + ")");
  }
  return cause.empty();
}

bool TProfileList::WriteProfileNET2(const std::string& aProfile, const TRecTarvProfile& RecProfile) {
  std::string name = NormalizeProfileName(aProfile);
  try {
    std::string path = ProfileFileName(name);
    // Positions are the file format: entries 3 to 9 must match the indexes in ReadProfileFile. The
    // flag line is a digit followed by a number, for example "1" and 100 giving "1100" before
    // scrambling.
    const std::string lines[] = {
        tarv::win::Utf8ToCp1250(FilterProfileName(name)),
        PlainLine(RecProfile.DBUserName),
        PlainLine(RecProfile.DBname),
        Szyfr(RecProfile.StationName),
        Szyfr(RecProfile.DBUserName),
        Szyfr(RecProfile.DBPassword),
        Szyfr(RecProfile.DBname),
        Szyfr(RecProfile.DBSerwer),
        Szyfr(RecProfile.DBPort),
        Szyfr((RecProfile.DBNetON ? "1" : "0") + IntToStr(RandomFrom100())),
        " ",
        " ",
    };
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    // The full text exists before the file is touched, so an error while converting or scrambling
    // leaves the old profile in place.
    SaveFile(path, text);
    WriteProfileLog("Profil : " + name + " - Zapisano  " + RecProfile.DBUserName + " " + RecProfile.DBname + " " +
                    path);
    return true;
  } catch (const std::exception& e) {
    AppendError(e.what());
    WriteProfileLog("Błąd zapisu profilu: " + name + "\n" + e.what());
    return false;
  }
}

bool TProfileList::ReadProfileNET(const std::string& aProfile, std::string& StationName, std::string& User,
                                  std::string& Pass, std::string& DBname, std::string& Serwer, std::string& Port,
                                  bool& NetON) {
  TRecTarvProfile r;
  // Reads into a local record first, so all output arguments are set even on false; they then hold
  // preset values and whatever could be read.
  bool ok = ReadProfileNET2(aProfile, r);
  StationName = r.StationName;
  User = r.DBUserName;
  Pass = r.DBPassword;
  DBname = r.DBname;
  Serwer = r.DBSerwer;
  Port = r.DBPort;
  NetON = r.DBNetON;
  return ok;
}

bool TProfileList::WriteProfileNET(const std::string& aProfile, const std::string& StationName,
                                   const std::string& User, const std::string& Pass, const std::string& DBname,
                                   const std::string& Serwer, const std::string& Port, bool NetON) {
  // Filled by position, so the order here must follow the fields of TRecTarvProfile.
  TRecTarvProfile r{StationName, User, Pass, DBname, Serwer, Port, NetON};
  bool ok = WriteProfileNET2(aProfile, r);
  ReadAllProfiles();
  return ok;
}

bool TProfileList::MakeConversion() {
  try {
    TProfileList_AtReg older;
    for (const auto& name : older.ProfList) {
      TRecTarvProfile r;
      // Profiles the older store cannot read are passed over. An exception ends the loop, and
      // files written before it stay.
      if (older.ReadProfileNET2(name, r)) {
        if (r.DBPassword.empty()) {
          // The older store's empty password stands for the settings' one,
          // which they do not give yet: converted at a start once they do.
          WriteProfileLog("Profil : " + name + " - nie przeniesiono, brak hasła w ustawieniach instalacji " +
                          InstallSettingsFilePath());
          continue;
        }
        WriteProfileNET2(name, r);
        WriteProfileLog("Pobrano profile " + name + " z rejestrów windows");
      }
    }
  } catch (...) {
  }
  // True in every case; the outcome shows only in ProfList after ReadAllProfiles.
  return true;
}

std::string TProfileList::GetProfileName(int index) const {
  // Both bounds are checked before the cast, which would turn -1 into a huge index. Out of range
  // gives an empty name.
  return index >= 0 && index < PCount() ? ProfList[static_cast<size_t>(index)] : std::string();
}

bool TProfileList::ProfileExist(const std::string& aProfile) {
  std::string name = NormalizeProfileName(aProfile);
  // Looks at the snapshot, not the disk: a file added since the last ReadAllProfiles is not found.
  for (const auto& p : ProfList) {
    if (SameProfileName(p, name)) return true;
  }
  WriteProfileLog("Nie znaleziono profilu : " + name);
  return false;
}

bool TProfileList::DelProfil(const std::string& aProfile) {
  std::string name = NormalizeProfileName(aProfile);
  try {
    std::string path = ProfileFileName(name);
    if (FileExists(path)) ::unlink(path.c_str());
  } catch (...) {
  }
  WriteProfileLog("Skasowano profil: " + name);
  // The result is true for a missing profile too; the list read again here shows what is left.
  ReadAllProfiles();
  return true;
}

bool TProfileList::ChangeStationName(const std::string& aProfile, const std::string& NewStationName) {
  TRecTarvProfile r;
  // A write replaces the whole file, so the other fields have to be read first. Stopping on a
  // failed read keeps preset values from being written over the profile.
  if (!ReadProfileNET2(aProfile, r)) return false;
  r.StationName = NewStationName;
  return WriteProfileNET2(aProfile, r);
}

bool TProfileList::CopyProfile(const std::string& FromProfile, const std::string& ToProfile) {
  std::string from = Trim(FromProfile), to = Trim(ToProfile);
  bool copied = false;
  TRecTarvProfile r;
  // The tests run from cheap to costly, and the source is read only once the target is accepted.
  // An existing target is never overwritten, and ProfList is not refreshed here.
  if (!SameProfileName(to, "Default") && !SameProfileName(to, "DefaultBakup") && !from.empty() && !to.empty() &&
      !FileExists(ProfileFileName(to)) && ReadProfileNET2(from, r)) {
    copied = WriteProfileNET2(to, r);
  }
  WriteProfileLog("Wykonano kopie profilu do : " + from + " " + to);
  return copied;
}

bool TProfileList::UstawJakoDomyslny(const std::string& aProfile) {
  std::string name = NormalizeProfileName(aProfile);
  if (SameProfileName(name, "Default")) return false;
  TRecTarvProfile r;
  // When "DefaultBakup" itself is being restored, the shift must not run: it would overwrite that
  // backup with the current "Default" before it is read.
  if (name != "DefaultBakup") {
    // The older backup moves first, or it would be lost. With "Default" = A and "DefaultBakup" =
    // B, choosing profile C leaves "DefaultBakupBak" = B, "DefaultBakup" = A and "Default" = C.
    if (ReadProfileNET2("DefaultBakup", r)) WriteProfileNET2("DefaultBakupBak", r);
    if (ReadProfileNET2("Default", r)) WriteProfileNET2("DefaultBakup", r);
  }
  // If the chosen profile does not read, "Default" is unchanged, though the backups have already
  // moved.
  if (!ReadProfileNET2(name, r)) return false;
  return WriteProfileNET2("Default", r);
}

std::string TProfileList::GetFormatedAdres(const TRecTarvProfile& r) {
  return r.DBNetON ? r.DBSerwer + ":" + r.DBPort + "/" + r.DBname : r.DBname;
}

std::string TProfileList::GetFormatedAdres2(const TRecTarvProfile& r) {
  return r.DBNetON ? r.DBSerwer + ":" + r.DBPort : r.DBname;
}

std::string TProfileList::GetConnectionStr(const std::string& aProfile, TConnectStringInStandardStyle InStandardStyle) {
  // Cleared so that ErrorMsg describes this call alone. The read below may still set it while a
  // string built from preset values is returned.
  FErrorMsg.clear();
  try {
    TRecTarvProfile r;
    ReadProfileNET2(aProfile, r);  // a missing profile gives the preset record
    // For user/pass on srv, port 1521, database baza, a direct connection gives
    // "user/pass@srv:1521/baza" by default, "user/pass@srv:1521" without the database name and
    // "user/pass@baza" in standard style. Without DBNetON all three give the last form.
    std::string head = r.DBUserName + "/" + r.DBPassword + "@";
    switch (InStandardStyle) {
      case issYes: return head + r.DBname;
      case issNoWithoutDatabaseName: return head + GetFormatedAdres2(r);
      default: return head + GetFormatedAdres(r);
    }
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return {};
  }
}

bool TProfileList::GetpropertyNET(const std::string& aProfile) {
  TRecTarvProfile r;
  // The read result is tested first, so a flag left in the record by a failed read does not count.
  return ReadProfileNET2(aProfile, r) && r.DBNetON;
}

std::string TProfileList::GetWorkstationName(const std::string& aProfile) {
  TRecTarvProfile r;
  return ReadProfileNET2(aProfile, r) ? r.StationName : std::string();
}

std::string TProfileList::GetConnectionStrUserPass(const std::string& aProfile) {
  TRecTarvProfile r;
  if (ReadProfileNET2(aProfile, r)) return r.DBUserName + "/" + r.DBPassword;
  // Differs from GetConnectionStr, which falls back to the preset record instead of the
  // installation user.
  return InstallUserName() + "/" + DefaultProfilePassword();
}

std::string TProfileList::GetConnectionStrAs(const std::string& FromProfile, const std::string& ToUser,
                                             const std::string& Pass, bool OnlyInStandardStyle) {
  try {
    TRecTarvProfile r;
    // The result is ignored on purpose of the fallback: a profile that does not read still
    // supplies the preset address.
    ReadProfileNET2(FromProfile, r);
    return Trim(ToUser) + "/" + Trim(Pass) + "@" + (OnlyInStandardStyle ? r.DBname : GetFormatedAdres(r));
  } catch (...) {
    return {};
  }
}

std::string TProfileList::GeLangCode() {
  try {
    std::string path = FindCaseInsensitive(DomyslnyKatalogProfili + "Jezyk" + kExt + "Kod");
    if (FileExists(path)) return Trim(tarv::win::Cp1250ToUtf8(LoadFile(path)));
    // A failed write is swallowed, and the caller gets "PL" all the same.
    SaveFile(path, "PL\r\n");
  } catch (...) {
  }
  return "PL";
}

bool TProfileList::GetRunWithProfile() {
  for (const auto& p : HostCommandLineParams()) {
    std::string up = AnsiUpperCase(p);
    if (up.find("-P=") != std::string::npos || up.find("-PROFILE=") != std::string::npos) return true;
  }
  return false;
}

std::string TProfileList::GetCheckProfileParam(const std::string& domyslnyProfil) {
  struct Switch {
    const char* prefix;
    const char* logged;
  };
  // The prefixes must be upper case, since the start of the parameter is upper-cased before
  // comparing. None is the beginning of another, so their order does not affect the match.
  static constexpr Switch kSwitches[] = {{"-PROFIL=", " -PROFIL= "}, {"-P=", " -P= "}, {"-PROFILE=", "-PROFILE="}};
  for (const auto& p : HostCommandLineParams()) {
    for (const auto& s : kSwitches) {
      std::string prefix = s.prefix;
      if (UpperCase(p.substr(0, prefix.size())) == prefix) {
        // Cut from the original parameter, so the name keeps its letter case: "-p=Biuro" gives
        // "Biuro". The first matching parameter wins, even with nothing after the equals sign.
        std::string profile = p.substr(prefix.size());
        WriteProfileLog(s.logged + profile);
        return profile;
      }
    }
  }
  return domyslnyProfil.empty() ? "Default" : domyslnyProfil;
}

// ------------------------------------------------------------ the process list

bool CreateProfileList() {
  auto& list = TheList();
  if (!list) {
    try {
      // If creation throws, the slot stays empty and the next call tries again.
      list = std::make_unique<TProfileList>();
    } catch (...) {
    }
  }
  return list != nullptr;
}

// The slot keeps ownership; the pointer must not be deleted or used after FreeProfileList.
TProfileList* ProfileList() { return TheList().get(); }

void FreeProfileList() { TheList().reset(); }

// Resetting an empty slot does nothing, so the load step also works when no list was ever made.
void ProfilSupportInitialization() { FreeProfileList(); }

void ProfilSupportFinalization() { FreeProfileList(); }
