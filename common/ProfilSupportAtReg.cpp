/*
 * Reads and writes connection profiles as registry keys and turns single values into checksummed
 * hex text and back. Reading starts with GetProfileVer, which decides between the plain values of
 * version 1 and the scrambled ones of version 2; writing a version 2 profile passes its sensitive
 * values through Szyfr and stores the password a second time under the check key. Reading methods
 * share the one Rejestr handle, so each closes its key before another method uses the handle,
 * while writing methods open a TRegistry of their own. ProfList is a snapshot, refreshed after
 * each profile write or deletion, and FindListed judges by it and not by the live registry.
 */
#include "common/ProfilSupportAtReg.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

#include "common/InstallSettings.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace {

// The trailing backslash matters here and in the two keys below: the profile name is appended
// directly.
constexpr const char* kProfilesKey = "\\Software\\Kelto\\Tarv\\Profiles\\";
// Holds paramX, the second copy of the password that ReadProfileNET compares with param2.
constexpr const char* kCheckKey = "\\Software\\vodiredeze\\Tarv\\Profiles\\";
// DelProfil leaves an empty subkey here named after the profile.
constexpr const char* kDeletedKey = "\\Software\\Kelto\\Tarv\\delProfiles\\";
// ReadProfileNET puts this text in the password field when the two stored copies disagree.
constexpr const char* kBadPassword = "błędne hasło lub uszkodzony klucz";

// The station's other programs rotate by the same count; never change it.
constexpr unsigned kRotateBits = 3;
// Counts the stamp too, so 255 - 15 = 240 bytes remain for the value itself.
constexpr size_t kMaxShortString = 255;
// Must equal the length of the format in Szyfr (2+2+3+2+2+2+2 = 15); DeSzyfr cuts the stamp off by
// this count.
constexpr size_t kStampLength = 15;

// The high bits that fall out return at the low end, so Rotr restores the byte: 'A' is 0x41,
// becomes 0x0A, and Rotr(0x0A) is 0x41 again.
uint8_t Rotl(uint8_t b) { return static_cast<uint8_t>((b << kRotateBits) | (b >> (8 - kRotateBits))); }
uint8_t Rotr(uint8_t b) { return static_cast<uint8_t>((b >> kRotateBits) | (b << (8 - kRotateBits))); }

// Fills from the right and keeps leading zeros, so 0x00AF gives "00AF". Unscramble relies on the
// fixed width when it splits off the first four characters.
std::string Hex4(uint16_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v = static_cast<uint16_t>(v >> 4)) s[static_cast<size_t>(i)] = digits[v & 0xF];
  return s;
}

// The 8-bit text behind a scrambled value, time stamp included; nullopt when
// the checksum or a digit does not match.
std::optional<std::string> Unscramble(const std::string& text) {
  std::string t = Trim(text);
  if (t.size() < 4) return std::nullopt;
  std::string head = t.substr(0, 4);
  std::string body = t.substr(4);
  // The checksum covers the hex characters as written, not the bytes they stand for. The letter
  // case of the body therefore counts, while that of the four leading digits does not.
  uint16_t crc = Crc16Arc(body);
  if (head != Hex4(crc)) {
    // The other programs may write the checksum in lower case.
    unsigned v = 0;
    // Compares by number instead of by text: "00af" becomes 0xAF and matches the same checksum as
    // "00AF".
    for (char c : head) {
      int d = HexDigitValue(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(d);
    }
    if (v != crc) return std::nullopt;
  }
  // Two digits make one byte; an odd count cannot be paired, and the loop below would read past
  // the end.
  if (body.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(body.size() / 2);
  for (size_t i = 0; i < body.size(); i += 2) {
    int hi = HexDigitValue(body[i]), lo = HexDigitValue(body[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes += static_cast<char>(Rotr(static_cast<uint8_t>(hi * 16 + lo)));
  }
  // Can be an empty string and still count as a match: "0000" has an empty body, whose checksum is
  // 0. Callers must therefore test the length against kStampLength themselves.
  return bytes;
}

// Delphi's Copy: 1-based start, silently clipped.
std::string Copy(const std::string& s, long index, long count) {
  // An index below 1 is moved to 1 without shortening count. ReadProfileNET depends on a zero or
  // negative count giving an empty text when a separator is missing.
  if (index < 1) index = 1;
  if (count <= 0 || index > static_cast<long>(s.size())) return {};
  return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

// Delphi's Pos: 1-based, 0 when missing.
long Pos(char c, const std::string& s) {
  size_t p = s.find(c);
  return p == std::string::npos ? 0 : static_cast<long>(p) + 1;
}

// Random wait of the check copy, so its time stamp differs from the main key's.
uint32_t RandomMs(uint32_t from, uint32_t count) {
  // Seeded once and shared by later calls. The result lies in from to from + count - 1, so (10,
  // 100) gives 10 to 109; count must be at least 1.
  static std::mt19937 gen{std::random_device{}()};
  return from + std::uniform_int_distribution<uint32_t>(0, count - 1)(gen);
}

// The mutex guards the override, which HostCommandLineParams reads and SetHostCommandLineForTest
// replaces.
struct CommandLine {
  std::mutex mu;
  std::optional<std::vector<std::string>> override;
};

// Built on first use, so it does not depend on the order in which static objects are initialized.
CommandLine& TheCommandLine() {
  static CommandLine c;
  return c;
}

}  // namespace

std::string NormalizeProfileName(const std::string& name) {
  std::string n = Trim(name);
  return n.empty() ? "Default" : n;
}

// ------------------------------------------------------------------ scrambler

uint16_t Crc16Arc(std::string_view bytes) {
  uint16_t crc = 0;
  for (unsigned char c : bytes) {
    crc ^= c;
    // Bits leave at the low end because the polynomial is used in reflected form: 0xA001 is 0x8005
    // with its bits reversed.
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

std::string Szyfr(const std::string& value) {
  // Trim sees the stamp and the value as one text, so trailing blanks of the value go but leading
  // ones stay behind the stamp. The conversion comes before the cut below, so the limit counts
  // bytes of code page 1250 and cannot split a character.
  std::string plain = tarv::win::Utf8ToCp1250(Trim(FormatDateTime("yymmzzzddnnsshh", Now()) + value));
  if (plain.size() > kMaxShortString) plain.resize(kMaxShortString);
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(plain.size() * 2);
  // The byte must be unsigned, or letters above 0x7F would give wrong digits. '2' is 0x32, rotates
  // to 0x91 and adds "91".
  for (unsigned char c : plain) {
    uint8_t b = Rotl(c);
    hex += digits[b >> 4];
    hex += digits[b & 0xF];
  }
  // The result has 4 + 2 * bytes characters: an empty value, stamp only, gives 34, and the longest
  // gives 514.
  return Hex4(Crc16Arc(hex)) + hex;
}

std::string DeSzyfr(const std::string& text) {
  try {
    std::optional<std::string> bytes = Unscramble(text);
    // A bare stamp of 15 bytes means an empty value, so it gives the same result as damaged text;
    // SzyfrIntact tells the two apart.
    if (!bytes || bytes->size() <= kStampLength) return {};
    return tarv::win::Cp1250ToUtf8(bytes->substr(kStampLength));
  } catch (...) {
    return {};
  }
}

bool SzyfrIntact(const std::string& text) {
  std::optional<std::string> bytes = Unscramble(text);
  // Exactly 15 bytes is accepted here: that is a whole, scrambled empty value.
  return bytes && bytes->size() >= kStampLength;
}

std::string DeSzyfrDate(const std::string& text) {
  try {
    std::optional<std::string> s = Unscramble(text);
    if (!s || s->size() < kStampLength) return {};
    // The stamp order is yy mm zzz dd nn ss hh, so day, hour and minute sit at 7, 13 and 9. The
    // stamp 240312305070914 gives "24.03.05  14:07"; milliseconds and seconds are dropped.
    return s->substr(0, 2) + "." + s->substr(2, 2) + "." + s->substr(7, 2) + "  " + s->substr(13, 2) + ":" +
           s->substr(9, 2);
  } catch (...) {
    return {};
  }
}

// -------------------------------------------------- installation defaults

namespace tarv::profile {
// This and the functions below ask InstallSetting on each call and keep nothing here. The password
// ones pass no fallback.
std::string DefaultUserName() { return InstallSetting("DefaultUserName", "tarv"); }
std::string InstallUserName() { return InstallSetting("InstallUserName", "system"); }
std::string CentralaUserName() { return InstallSetting("CentralaUserName", "centrala"); }
std::string DefaultDatabaseName() { return InstallSetting("DefaultDatabaseName", "xe"); }
std::string DefaultPort() { return InstallSetting("DefaultPort", "1521"); }
std::string DefaultStationName() { return InstallSetting("DefaultStationName", "SERV"); }
std::string DefaultProfilePassword() { return InstallSetting("DefaultProfilePassword"); }
std::string CentralaProfilePassword() { return InstallSetting("CentralaProfilePassword"); }
std::string PresetPassword() { return InstallSetting("PresetPassword"); }
std::string LegacyPresetPassword() { return InstallSetting("LegacyPresetPassword"); }
std::string LegacyDatabaseName() { return InstallSetting("LegacyDatabaseName", "tarv"); }
std::string LegacyServer() { return InstallSetting("LegacyServer", "127.0.0.1"); }
}  // namespace tarv::profile

// -------------------------------------------------------------- command line

std::vector<std::string> HostCommandLineParams() {
  {
    CommandLine& c = TheCommandLine();
    std::lock_guard<std::mutex> lock(c.mu);
    // Returns a copy while the lock is held, so a later change of the override cannot disturb the
    // caller.
    if (c.override) return *c.override;
  }
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  size_t start = 0;
  // Parameters are separated by NUL characters. An empty parameter is kept as an empty string, and
  // a file that does not open gives an empty list.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());  // the program itself
  return args;
}

// The list is returned as it stands, so it must not begin with the program name, which only the
// real command line has removed.
void SetHostCommandLineForTest(std::optional<std::vector<std::string>> params) {
  CommandLine& c = TheCommandLine();
  std::lock_guard<std::mutex> lock(c.mu);
  c.override = std::move(params);
}

// ------------------------------------------------------------ the older store

using namespace tarv::profile;

TProfileList_AtReg::TProfileList_AtReg() : Rejestr(std::make_unique<TRegistry>(TRegistry::Access::Read)) {
  ReadAllProfiles();
}

TProfileList_AtReg::~TProfileList_AtReg() = default;

// A refused write is swallowed on purpose: read access may still be enough, and only the read-only
// open decides the result. On true, the key stays open in Rejestr and the caller must close it.
bool TProfileList_AtReg::OpenCreatingWhenAllowed(const std::string& key) {
  try {
    TRegistry writer(TRegistry::Access::Write);
    writer.OpenKey(key, true);
  } catch (...) {
  }
  return Rejestr->OpenKeyReadOnly(key);
}

void TProfileList_AtReg::ReadAllProfiles() {
  // Cleared first, so a registry failure leaves an empty list and not names from an earlier read.
  ProfList.clear();
  try {
    if (OpenCreatingWhenAllowed(kProfilesKey)) ProfList = Rejestr->GetKeyNames();
    Rejestr->CloseKey();
  } catch (...) {
  }
}

std::optional<std::string> TProfileList_AtReg::FindListed(const std::string& name) const {
  // Names match without regard to case or outer blanks, and the first match wins. Callers that
  // pass a name through here use only whether there is a match.
  std::string wanted = AnsiUpperCase(Trim(name));
  for (const auto& entry : ProfList) {
    if (AnsiUpperCase(Trim(entry)) == wanted) return entry;
  }
  return std::nullopt;
}

bool TProfileList_AtReg::ProfileExist(const std::string& aProfile) const {
  return FindListed(NormalizeProfileName(aProfile)).has_value();
}

std::string TProfileList_AtReg::GetProfileName(int index) const {
  return index >= 0 && index < PCount() ? ProfList[static_cast<size_t>(index)] : std::string();
}

int TProfileList_AtReg::GetProfileVer(const std::string& aProfile) {
  // The recorded version comes first, so a key holding both kinds of values is read in the form
  // last written: WriteProfile records 1, WriteProfileNET records 2.
  std::string name = NormalizeProfileName(aProfile);
  int ver = 1;
  try {
    if (!Rejestr->OpenKeyReadOnly(kProfilesKey + name)) return 1;
    std::optional<int64_t> recorded;
    if (Rejestr->ValueExists("param4")) {
      // -1 stands for text that does not unscramble or is no number. Any number from 0 up is
      // accepted, though ReadProfileNET handles only 1 and 2.
      int64_t v = StrToIntDef(DeSzyfr(Rejestr->ReadString("param4")), -1);
      if (v >= 0) recorded = v;
    }
    // A broken version value is judged by the values present, as if absent.
    if (recorded) ver = static_cast<int>(*recorded);
    else if (!Rejestr->ValueExists("param0") && !Rejestr->ValueExists("param3")) ver = 1;
    else ver = 2;
  } catch (...) {
  }
  // Stands after the catch, so the key is closed even when a read threw.
  Rejestr->CloseKey();
  return ver;
}

bool TProfileList_AtReg::ReadProfile(const std::string& aProfile, std::string& StationName,
                                     std::string& ConnectStr) {
  StationName.clear();
  ConnectStr.clear();
  std::string name = NormalizeProfileName(aProfile);
  // Depends on the snapshot: a profile added to the registry since the last ReadAllProfiles is not
  // found.
  if (!FindListed(name)) return false;
  bool ok = false;
  try {
    if (Rejestr->OpenKeyReadOnly(kProfilesKey + name)) {
      StationName = Trim(Rejestr->ReadString("stationName"));
      ConnectStr = Trim(Rejestr->ReadString("DBConnectStr"));
      ok = true;
    }
  } catch (...) {
    ok = false;
  }
  Rejestr->CloseKey();
  return ok;
}

bool TProfileList_AtReg::ReadProfileNET(const std::string& aProfile, std::string& StationName, std::string& User,
                                        std::string& Pass, std::string& DBname, std::string& Serwer,
                                        std::string& Port, bool& NetON) {
  // Presets go in first, so a profile that fails to read still leaves every output filled.
  StationName = "Default";
  User = DefaultUserName();
  Pass = LegacyPresetPassword();
  DBname = LegacyDatabaseName();
  Serwer = LegacyServer();
  Port = DefaultPort();
  NetON = false;
  std::string name = NormalizeProfileName(aProfile);
  int ver = GetProfileVer(name);

  if (ver == 1) {
    std::string station, connect;
    // Also reached for a missing profile, since GetProfileVer gives 1 when the key does not open.
    // The locals keep the presets in the outputs on failure.
    if (!ReadProfile(name, station, connect)) return false;
    // For "ab/cd@xe" slash is 3 and at is 6, giving user "ab", password "cd" and database "xe".
    // With neither separator, user and password are empty and the whole text is the database name.
    long slash = Pos('/', connect), at = Pos('@', connect);
    StationName = station;
    User = Copy(connect, 1, slash - 1);
    Pass = Copy(connect, slash + 1, at - slash - 1);
    DBname = Copy(connect, at + 1, static_cast<long>(connect.size()));
    Serwer.clear();
    Port = DefaultPort();
    NetON = false;
    return true;
  }
  if (ver != 2 || !FindListed(name)) return false;

  if (Rejestr->OpenKeyReadOnly(kProfilesKey + name)) {
    // Each value on its own: one that does not read keeps its preset.
    try { StationName = DeSzyfr(Rejestr->ReadString("param0")); } catch (...) {}
    // An empty stored text falls back to the preset name, but a damaged one gives an empty name,
    // because DeSzyfr reports damage as empty text without throwing.
    try {
      std::string raw = Rejestr->ReadString("param3");
      DBname = raw.empty() ? LegacyDatabaseName() : DeSzyfr(raw);
    } catch (...) {}
    try { Port = Rejestr->ReadString("Port"); } catch (...) {}
    try { Serwer = Rejestr->ReadString("Serwer"); } catch (...) {}
    try { NetON = Rejestr->ReadBool("NET"); } catch (...) { NetON = false; }
    try {
      // Reverses the rule in WriteProfileNET: an empty user or password in the store stands for
      // the default.
      User = DeSzyfr(Rejestr->ReadString("param1"));
      if (User.empty()) User = DefaultUserName();
    } catch (...) {}
    try {
      Pass = DeSzyfr(Rejestr->ReadString("param2"));
      if (Pass.empty()) Pass = DefaultProfilePassword();
    } catch (...) {}
    Rejestr->CloseKey();
  }

  std::string check;
  if (OpenCreatingWhenAllowed(kCheckKey + name)) {
    try {
      check = DeSzyfr(Rejestr->ReadString("paramX"));
      // The same substitution as for param2, so a default password, stored empty in both places,
      // compares equal.
      if (check.empty()) check = DefaultProfilePassword();
    } catch (...) {
      // Mirrors the preset that Pass keeps when reading param2 throws.
      check = LegacyPresetPassword();
    }
    Rejestr->CloseKey();
  }
  // A check key that does not open leaves check empty, so the profile then passes only if Pass is
  // empty as well.
  if (check == Pass) return true;
  Pass = kBadPassword;
  return false;
}

bool TProfileList_AtReg::ReadProfileNET2(const std::string& aProfile, TRecTarvProfile& RecProfile) {
  // The reset matters little to the values, as ReadProfileNET assigns each field before it reads
  // the registry.
  RecProfile = TRecTarvProfile{};
  return ReadProfileNET(Trim(aProfile), RecProfile.StationName, RecProfile.DBUserName, RecProfile.DBPassword,
                        RecProfile.DBname, RecProfile.DBSerwer, RecProfile.DBPort, RecProfile.DBNetON);
}

bool TProfileList_AtReg::WriteProfileNET(const std::string& aProfile, const std::string& StationName,
                                         const std::string& User, const std::string& Pass,
                                         const std::string& DBname, const std::string& Serwer,
                                         const std::string& Port, bool NetON) {
  std::string name = NormalizeProfileName(aProfile);
  // The defaults are stored as empty values.
  std::string user = Trim(User), pass = Trim(Pass);
  // With the default "tarv", a user " TARV " is stored as an empty value and reads back as "tarv".
  // A later change of the setting thus reaches profiles that use the default.
  if (UpperCase(user) == UpperCase(DefaultUserName())) user.clear();
  if (UpperCase(pass) == UpperCase(DefaultProfilePassword())) pass.clear();
  bool opened = false;
  try {
    TRegistry writer(TRegistry::Access::Write);
    if (writer.OpenKey(kProfilesKey + name, true)) {
      opened = true;
      writer.WriteString("param0", Szyfr(StationName));
      writer.WriteString("param3", Szyfr(DBname));
      writer.WriteString("param1", Szyfr(user));
      writer.WriteString("param2", Szyfr(pass));
      writer.WriteString("param4", Szyfr("2"));
      writer.WriteString("Port", Trim(Port));
      writer.WriteString("Serwer", Trim(Serwer));
      writer.WriteBool("NET", NetON);
      writer.CloseKey();
      if (writer.OpenKey(kCheckKey + name, true)) {
        // Waits 10 to 109 ms; the stamp includes milliseconds, so the two scrambled copies of one
        // password do not look alike.
        tarv::win::CurrentClock().SleepMs(RandomMs(10, 100));
        writer.WriteString("paramX", Szyfr(pass));
      }
    }
  } catch (...) {
    opened = false;
  }
  // Runs after a failure too, since the key may already have been created before the exception.
  ReadAllProfiles();
  return opened;
}

bool TProfileList_AtReg::WriteProfileNET2(const std::string& aProfile, const TRecTarvProfile& RecProfile) {
  return WriteProfileNET(aProfile, RecProfile.StationName, RecProfile.DBUserName, RecProfile.DBPassword,
                         RecProfile.DBname, RecProfile.DBSerwer, RecProfile.DBPort, RecProfile.DBNetON);
}

bool TProfileList_AtReg::WriteProfile(const std::string& aProfile, const std::string& StationName,
                                      const std::string& ConnectStr) {
  bool ok = false;
  try {
    TRegistry writer(TRegistry::Access::Write);
    if (writer.OpenKey(kProfilesKey + NormalizeProfileName(aProfile), true)) {
      writer.WriteString("stationName", Trim(StationName));
      writer.WriteString("DBConnectStr", Trim(ConnectStr));
      // Marks the key as version 1, so param values left in it by WriteProfileNET are ignored by
      // ReadProfileNET.
      writer.WriteString("param4", Szyfr("1"));
      ok = true;
    }
  } catch (...) {
    ok = false;
  }
  ReadAllProfiles();
  return ok;
}

bool TProfileList_AtReg::GetpropertyNET(const std::string& aProfile) {
  bool net = false;
  try {
    if (Rejestr->OpenKeyReadOnly(kProfilesKey + NormalizeProfileName(aProfile))) net = Rejestr->ReadBool("NET");
  } catch (...) {
    net = false;
  }
  Rejestr->CloseKey();
  return net;
}

namespace {
// The unscrambled value of a profile key; empty when it does not read.
std::string ReadScrambled(TRegistry& reg, const std::string& key, const std::string& value) {
  // The text comes back as stored; callers pass it to DeSzyfr or DeSzyfrDate, which turn an empty
  // text into an empty result.
  std::string text;
  try {
    if (reg.OpenKeyReadOnly(key)) text = reg.ReadString(value);
  } catch (...) {
  }
  reg.CloseKey();
  return text;
}
}  // namespace

std::string TProfileList_AtReg::GetWorkstationName(const std::string& aProfile) {
  return DeSzyfr(ReadScrambled(*Rejestr, kProfilesKey + NormalizeProfileName(aProfile), "param0"));
}

std::string TProfileList_AtReg::GetPassNET(const std::string& aProfile) {
  // Reads param2 alone, without the check copy or the default substitution, so a default password
  // comes back empty.
  return DeSzyfr(ReadScrambled(*Rejestr, kProfilesKey + NormalizeProfileName(aProfile), "param2"));
}

std::string TProfileList_AtReg::ReadModifyDateTime(const std::string& aProfile) {
  // WriteProfileNET scrambles the station name anew on each save, so its stamp moves even when the
  // name is unchanged.
  return DeSzyfrDate(ReadScrambled(*Rejestr, kProfilesKey + NormalizeProfileName(aProfile), "param0"));
}

namespace {
// The older store's address: server:port:database for a direct connection.
std::string Address(const TRecTarvProfile& r, bool OnlyInStandardStyle) {
  // The condition groups as (OnlyInStandardStyle or not DBNetON): the long form, such as
  // "SERV:1521:xe", needs DBNetON true and OnlyInStandardStyle false.
  return OnlyInStandardStyle || !r.DBNetON ? r.DBname : r.DBSerwer + ":" + r.DBPort + ":" + r.DBname;
}
}  // namespace

std::string TProfileList_AtReg::GetConnectionStr(const std::string& aProfile, bool OnlyInStandardStyle) {
  FErrorMsg.clear();
  TRecTarvProfile r;
  // The result is not tested; a profile that cannot be read gives a string built from the presets
  // of ReadProfileNET.
  ReadProfileNET2(aProfile, r);
  return r.DBUserName + "/" + r.DBPassword + "@" + Address(r, OnlyInStandardStyle);
}

std::string TProfileList_AtReg::GetConnectionStrAs(const std::string& aProfile, const std::string& ToUser,
                                                   const std::string& Pass, bool OnlyInStandardStyle) {
  TRecTarvProfile r;
  // Only the address part of the record is used; user and password come from the arguments.
  ReadProfileNET2(aProfile, r);
  return Trim(ToUser) + "/" + Trim(Pass) + "@" + Address(r, OnlyInStandardStyle);
}

std::string TProfileList_AtReg::GetConnectionStrUserPass(const std::string& aProfile) {
  TRecTarvProfile r;
  if (ReadProfileNET2(aProfile, r)) return r.DBUserName + "/" + r.DBPassword;
  return InstallUserName() + "/" + LegacyPresetPassword();
}

bool TProfileList_AtReg::DelProfil(const std::string& aProfile) {
  std::string name = NormalizeProfileName(aProfile);
  try {
    TRegistry writer(TRegistry::Access::Write);
    // The marker comes before the removal, so an exception here leaves the profile's own key
    // untouched.
    writer.OpenKey(kDeletedKey + name, true);
    writer.CloseKey();
    if (writer.OpenKey(kProfilesKey + name, false)) {
      // Values go first, and the key is closed before DeleteKey removes it by its path.
      for (const auto& v : writer.GetValueNames()) writer.DeleteValue(v);
      writer.CloseKey();
    }
    writer.DeleteKey(kProfilesKey + name);
  } catch (...) {
  }
  ReadAllProfiles();
  return true;
}

std::string TProfileList_AtReg::GetCheckProfileParam(const std::string& domyslnyProfil) {
  for (const auto& p : HostCommandLineParams()) {
    for (std::string prefix : {"-P=", "-PROFILE="}) {
      // Only the prefix ignores case; the name keeps its spelling, so "-profile=Kasa" gives
      // "Kasa". A parameter shorter than the prefix simply does not match, and "-P=" alone gives
      // an empty text, not domyslnyProfil.
      if (UpperCase(p.substr(0, prefix.size())) == prefix) return p.substr(prefix.size());
    }
  }
  return domyslnyProfil.empty() ? "Default" : domyslnyProfil;
}

void TProfileList_AtReg::SaveOraVerInfo(const std::string& info) {
  try {
    TRegistry writer(TRegistry::Access::Write);
    // Stored as a value of the profiles key itself; ReadAllProfiles lists subkeys, so it does not
    // show up as a profile.
    if (writer.OpenKey(kProfilesKey, true)) writer.WriteString("WersjaOracle", info);
  } catch (...) {
  }
}

std::string TProfileList_AtReg::LoadOraVerInfo() {
  std::string info;
  try {
    if (Rejestr->OpenKeyReadOnly(kProfilesKey)) info = Rejestr->ReadString("WersjaOracle");
  } catch (...) {
  }
  Rejestr->CloseKey();
  return info;
}
