#include "platform/win/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/vcl/SysUtils.h"
#include "platform/win/FileWrite.h"
#include "platform/win/PrivateFiles.h"

namespace tarv::win {

std::string RegistryFilePath() {
  const char* env = std::getenv("TARV_REGISTRY");
  return env && *env ? std::string(env) : std::string("/etc/tarv/registry.reg");
}

}  // namespace tarv::win

namespace {

using DataType = TRegistry::DataType;

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";

std::string Fold(std::string_view s) { return AnsiUpperCase(s); }

std::string ErrnoText(int err) { return std::strerror(err); }

// ------------------------------------------------------------------ model

struct RegValue {
  std::string name;
  std::string folded;  // Fold(name), for lookups
  DataType type = DataType::String;
  std::string text;
  int32_t number = 0;
  std::vector<uint8_t> bytes;
  // Binary values read as "hex(n):" keep their kind so a rewrite does not
  // change them; -1 is plain "hex:".
  int hexKind = -1;
};

// One key. Keys live in one list of their hive, in file order; a key names
// its parent and finds its sub-keys by folded name, so a lookup costs one
// step per path segment, however many keys the file holds.
struct RegKey {
  std::string name;  // this segment, as first spelled
  RegKey* parent = nullptr;
  bool removed = false;
  bool section = true;  // written as a section even without values (a parent only is not)
  std::unordered_map<std::string, RegKey*> children;  // folded name -> sub-key
  std::vector<RegValue> values;
  std::unordered_map<std::string, size_t> index;  // folded value name -> position in values

  // The full path as spelled, root included.
  std::string Path() const {
    std::vector<const RegKey*> chain;
    for (const RegKey* k = this; k; k = k->parent) chain.push_back(k);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (!out.empty()) out += '\\';
      out += (*it)->name;
    }
    return out;
  }

  const RegValue* FindValue(std::string_view name) const {
    auto it = index.find(Fold(name));
    return it == index.end() ? nullptr : &values[it->second];
  }

  void SetValue(RegValue value) {
    value.folded = Fold(value.name);
    auto [it, added] = index.emplace(value.folded, values.size());
    if (added) {
      values.push_back(std::move(value));
    } else {
      RegValue& old = values[it->second];
      value.name = old.name;  // the first spelling stays
      old = std::move(value);
    }
  }

  bool RemoveValue(std::string_view name) {
    auto it = index.find(Fold(name));
    if (it == index.end()) return false;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(it->second));
    index.clear();
    for (size_t i = 0; i < values.size(); ++i) index.emplace(values[i].folded, i);
    return true;
  }
};

// Splits a backslash path into its non-empty segments.
std::vector<std::string> Segments(std::string_view path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }
bool HasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// All keys of the file, in file order. Root keys ("HKEY_LOCAL_MACHINE") exist
// without a section of their own.
class Hive {
 public:
  Hive() = default;
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;
  Hive(Hive&&) = default;
  Hive& operator=(Hive&&) = default;

  RegKey* Find(std::string_view full) const {
    const std::unordered_map<std::string, RegKey*>* level = &roots_;
    RegKey* key = nullptr;
    for (const std::string& seg : Segments(full)) {
      auto it = level->find(Fold(seg));
      if (it == level->end()) return nullptr;
      key = it->second;
      level = &key->children;
    }
    return key;
  }

  // The stored spelling of a key, or nothing when it does not exist.
  std::optional<std::string> Spelling(std::string_view full) const {
    if (RegKey* k = Find(full)) return k->Path();
    if (full.find('\\') == std::string_view::npos) return std::string(full);
    return std::nullopt;
  }

  // Creates the key and its missing parents; existing parts keep their
  // spelling. New parents below the root get sections of their own when
  // parentSections (as a created key's parents do in the machine registry);
  // the parents a section of the file implies need none.
  RegKey& Ensure(std::string_view full, bool parentSections) {
    std::vector<std::string> segs = Segments(full);
    std::unordered_map<std::string, RegKey*>* level = &roots_;
    RegKey* key = nullptr;
    for (size_t i = 0; i < segs.size(); ++i) {
      std::string folded = Fold(segs[i]);
      auto it = level->find(folded);
      if (it != level->end()) {
        key = it->second;
      } else {
        keys_.push_back(std::make_unique<RegKey>());
        RegKey* added = keys_.back().get();
        added->name = segs[i];
        added->parent = key;
        added->section = parentSections && i > 0;
        level->emplace(std::move(folded), added);
        key = added;
      }
      level = &key->children;
    }
    if (key) key->section = true;
    return *key;
  }

  // Removes a key with everything under it; false when it did not exist.
  bool Remove(std::string_view full) {
    RegKey* key = Find(full);
    if (!key) return false;
    auto& level = key->parent ? key->parent->children : roots_;
    level.erase(Fold(key->name));
    std::vector<RegKey*> todo{key};
    while (!todo.empty()) {
      RegKey* k = todo.back();
      todo.pop_back();
      k->removed = true;
      for (auto& [folded, child] : k->children) todo.push_back(child);
    }
    return true;
  }

  // Sub-keys of a key, alphabetically ignoring case, as the machine registry
  // lists them.
  std::vector<std::string> Children(std::string_view full) const {
    RegKey* key = Find(full);
    if (!key) return {};
    std::vector<std::pair<std::string, std::string>> found;  // folded name, spelling
    for (const auto& [folded, child] : key->children) found.emplace_back(folded, child->name);
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
  }

  // Every key in file order, removed ones included (RegKey::removed).
  const std::vector<std::unique_ptr<RegKey>>& Keys() const { return keys_; }

 private:
  std::vector<std::unique_ptr<RegKey>> keys_;
  std::unordered_map<std::string, RegKey*> roots_;  // folded root name -> root key
};

// ----------------------------------------------------------------- parsing

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

// Parses 1..maxDigits hex digits making up all of s.
bool ParseHex(std::string_view s, size_t maxDigits, uint32_t& out) {
  if (s.empty() || s.size() > maxDigits) return false;
  out = 0;
  for (char c : s) {
    int d = HexDigitValue(c);
    if (d < 0) return false;
    out = (out << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

// Reads a quoted text at s[pos] (which must be '"'), undoing \\ and \".
// Leaves pos after the closing quote; false when there is none.
bool ParseQuoted(std::string_view s, size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  out.clear();
  for (size_t i = pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out += s[++i];
    } else if (c == '"') {
      pos = i + 1;
      return true;
    } else {
      out += c;
    }
  }
  return false;
}

bool ParseBytes(std::string_view list, std::vector<uint8_t>& out) {
  out.clear();
  list = TrimBlanks(list);
  if (list.empty()) return true;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    std::string_view item = TrimBlanks(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    uint32_t b = 0;
    if (!ParseHex(item, 2, b)) return false;
    out.push_back(static_cast<uint8_t>(b));
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// Parses the data after '=' of a value line.
bool ParseData(std::string_view data, RegValue& v) {
  data = TrimBlanks(data);
  if (!data.empty() && data[0] == '"') {
    size_t pos = 0;
    if (!ParseQuoted(data, pos, v.text)) return false;
    if (!TrimBlanks(data.substr(pos)).empty()) return false;
    v.type = DataType::String;
    return true;
  }
  if (StartsWithNoCase(data, "dword:")) {
    uint32_t n = 0;
    if (!ParseHex(TrimBlanks(data.substr(6)), 8, n)) return false;
    v.type = DataType::Integer;
    v.number = static_cast<int32_t>(n);
    return true;
  }
  if (!StartsWithNoCase(data, "hex")) return false;
  data.remove_prefix(3);
  int kind = -1;
  if (!data.empty() && data[0] == '(') {
    size_t close = data.find(')');
    uint32_t k = 0;
    if (close == std::string_view::npos || !ParseHex(data.substr(1, close - 1), 8, k) || k > 0xFFFF) return false;
    kind = static_cast<int>(k);
    data.remove_prefix(close + 1);
  }
  if (data.empty() || data[0] != ':') return false;
  std::vector<uint8_t> bytes;
  if (!ParseBytes(data.substr(1), bytes)) return false;
  if (kind == 1) {  // a string written as bytes (it held a line break)
    // Read up to its first NUL, as the class library reads it; the bytes stay
    // as they are for a rewrite of the file.
    auto nul = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    v.type = DataType::String;
    v.text.assign(bytes.begin(), nul);
    v.bytes = std::move(bytes);
    v.hexKind = kind;
  } else if (kind == 4 && bytes.size() == 4) {
    v.type = DataType::Integer;
    v.number = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                                    uint32_t{bytes[3]} << 24);
  } else {
    v.type = DataType::Binary;
    v.bytes = std::move(bytes);
    v.hexKind = kind;
  }
  return true;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Anything that is not a well-formed section or value line is skipped.
Hive Parse(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Hive hive;
  std::vector<std::string_view> lines = SplitLines(text);
  RegKey* current = nullptr;  // section being read; only a later section can move it
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = TrimBlanks(lines[i]);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      current = nullptr;
      if (close == std::string_view::npos) continue;
      std::string_view inner = TrimBlanks(line.substr(1, close - 1));
      if (inner.empty() || inner[0] == '-') continue;  // "[-key]" deletes on import; nothing to keep
      if (Segments(inner).empty()) continue;
      current = &hive.Ensure(inner, false);
      continue;
    }
    if (line[0] != '"' && line[0] != '@') continue;
    // Binary data may run on over lines that end in a backslash.
    std::string logical(line);
    while (!logical.empty() && logical.back() == '\\' && i + 1 < lines.size() &&
           logical.find("=hex") != std::string::npos) {
      logical.pop_back();
      logical += TrimBlanks(lines[++i]);
    }
    if (!current) continue;
    RegValue v;
    size_t pos = 0;
    if (logical[0] == '@') {
      pos = 1;
    } else if (!ParseQuoted(logical, pos, v.name)) {
      continue;
    }
    while (pos < logical.size() && (logical[pos] == ' ' || logical[pos] == '\t')) ++pos;
    if (pos >= logical.size() || logical[pos] != '=') continue;
    if (!ParseData(std::string_view(logical).substr(pos + 1), v)) continue;
    current->SetValue(std::move(v));
  }
  return hive;
}

// ------------------------------------------------------------- serialising

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string HexList(const std::vector<uint8_t>& bytes) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    if (i) out += ',';
    out += buf;
  }
  return out;
}

std::string Serialize(const Hive& hive) {
  std::string out = "REGEDIT4\n";
  char buf[32];
  for (const auto& k : hive.Keys()) {
    const RegKey& key = *k;
    if (key.removed || (!key.section && key.values.empty())) continue;
    out += "\n[" + key.Path() + "]\n";
    for (const RegValue& v : key.values) {
      out += v.name.empty() ? std::string("@") : Quote(v.name);
      out += '=';
      switch (v.type) {
        case DataType::String:
          if (v.hexKind == 1) {
            out += "hex(1):" + HexList(v.bytes);  // as it was read
          } else if (v.text.find('\n') != std::string::npos || (HasLineBreak(v.text) && !HasNul(v.text))) {
            // One value per line: a text with a line break is kept as bytes.
            // A NUL (read from a quoted text) stays in quotes, where it is kept whole.
            std::vector<uint8_t> bytes(v.text.begin(), v.text.end());
            bytes.push_back(0);
            out += "hex(1):" + HexList(bytes);
          } else {
            out += Quote(v.text);
          }
          break;
        case DataType::Integer:
          std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<uint32_t>(v.number));
          out += buf;
          break;
        case DataType::Binary:
        case DataType::None:
          if (v.hexKind < 0) {
            out += "hex:";
          } else {
            std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.hexKind));
            out += buf;
          }
          out += HexList(v.bytes);
          break;
      }
      out += '\n';
    }
  }
  return out;
}

// ------------------------------------------------------------------- files

[[noreturn]] void Fail(const std::string& what, const std::string& file, int err) {
  throw ERegistryException(what + " '" + file + "': " + ErrnoText(err));
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool FlockRetry(int fd, int op) {
  while (::flock(fd, op) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::string LockPath(const std::string& file) { return file + ".lock"; }

// Closing the descriptor releases the lock.
int LockShared(const std::string& file) {
  int fd = ::open(LockPath(file).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!FlockRetry(fd, LOCK_SH)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int LockExclusive(const std::string& file) {
  std::string path = LockPath(file);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, tarv::win::kPrivateFileMode);
  // A lock file made by another user may still be locked through a read-only descriptor.
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("Cannot lock registry file", file, errno);
  if (!FlockRetry(fd, LOCK_EX)) {
    int err = errno;
    ::close(fd);
    Fail("Cannot lock registry file", file, err);
  }
  return fd;
}

// Reads what is left of fd into text; 0 or the errno of the failure.
int ReadAll(int fd, std::string& text) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    text.append(buf, static_cast<size_t>(n));
  }
}

// The file's text; empty when it does not exist. An unreadable file reads as
// empty unless strict (a writer must not replace what it could not read).
std::string ReadText(const std::string& file, bool strict) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || !strict) return {};
    Fail("Cannot read registry file", file, errno);
  }
  std::string text;
  if (int err = ReadAll(fd.get(), text)) {
    if (!strict) return {};
    Fail("Cannot read registry file", file, err);
  }
  return text;
}

// Replaces the file atomically; the caller holds the exclusive lock.
void WriteText(const std::string& file, const std::string& text) {
  mode_t mode = tarv::win::kPrivateFileMode;  // a new file: it may hold passwords
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    // Renaming over needs only the folder; the file's own mode must agree too.
    if (::access(file.c_str(), W_OK) != 0) Fail("Cannot write registry file", file, errno);
    mode = st.st_mode & 07777;
  }
  if (int err = tarv::win::ReplaceFile(file, text, mode)) Fail("Cannot write registry file", file, err);
}

// What tells one version of the file from another: a write replaces the file
// (a new inode), an edit in place changes its size or times.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};

  static FileStamp Of(const struct stat& st) {
    return FileStamp{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// A file changed twice within the file system's time granularity may keep
// its stamp: a stamp this young is confirmed by the file's bytes.
bool RacyStamp(const FileStamp& s) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - s.mtime.tv_sec < 2 || now.tv_sec - s.ctime.tv_sec < 2;
}

// The file as last parsed, shared by every TRegistry of the process, so a
// read of an unchanged file costs a stat and no parse.
struct HiveCache {
  std::mutex mu;
  std::string file;
  FileStamp stamp;
  std::optional<std::string> racyText;  // the bytes parsed, while the stamp is young
  std::shared_ptr<const Hive> hive;
  size_t parses = 0;

  // The cached hive when it is that of f as it is now; readText gives the
  // file's bytes when they must be compared.
  template <class ReadFn>
  std::shared_ptr<const Hive> Lookup(const std::string& f, const FileStamp& s, ReadFn readText) {
    std::lock_guard<std::mutex> lock(mu);
    if (!hive || file != f || !(stamp == s)) return nullptr;
    if (!racyText) return hive;
    std::optional<std::string> now = readText();
    if (!now || *now != *racyText) return nullptr;
    if (!RacyStamp(stamp)) racyText.reset();
    return hive;
  }
  void Store(const std::string& f, const FileStamp& s, std::string_view text, std::shared_ptr<const Hive> h) {
    std::lock_guard<std::mutex> lock(mu);
    file = f;
    stamp = s;
    racyText.reset();
    if (RacyStamp(s)) racyText = std::string(text);
    hive = std::move(h);
  }
  void CountParse() {
    std::lock_guard<std::mutex> lock(mu);
    ++parses;
  }
};

HiveCache& TheCache() {
  static HiveCache c;
  return c;
}

Hive ParseCounted(std::string_view text) {
  TheCache().CountParse();
  return Parse(text);
}

// The hive of the file as it is now; an unreadable file reads as empty.
std::shared_ptr<const Hive> CurrentHive() {
  static const auto empty = std::make_shared<const Hive>();
  std::string file = tarv::win::RegistryFilePath();
  Fd lock(LockShared(file));
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return empty;
  const FileStamp stamp = FileStamp::Of(st);
  std::optional<std::string> text;
  auto readText = [&]() -> std::optional<std::string> {
    if (!text) {
      std::string bytes;
      if (::lseek(fd.get(), 0, SEEK_SET) != 0 || ReadAll(fd.get(), bytes) != 0) return std::nullopt;
      text = std::move(bytes);
    }
    return text;
  };
  if (auto cached = TheCache().Lookup(file, stamp, readText)) return cached;
  if (!readText()) return empty;
  auto hive = std::make_shared<const Hive>(ParseCounted(*text));
  TheCache().Store(file, stamp, *text, hive);
  return hive;
}

template <class Fn>
auto WithHive(Fn fn) {
  std::shared_ptr<const Hive> hive = CurrentHive();
  return fn(*hive);
}

// Runs change under the exclusive lock on a fresh read of the file and saves
// the result when change reports that it changed something.
template <class Fn>
void ChangeHive(Fn change) {
  std::string file = tarv::win::RegistryFilePath();
  Fd lock(LockExclusive(file));
  Hive hive = ParseCounted(ReadText(file, true));
  if (!change(hive)) return;
  const std::string text = Serialize(hive);
  WriteText(file, text);
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    TheCache().Store(file, FileStamp::Of(st), text, std::make_shared<const Hive>(std::move(hive)));
  }
}

std::string FullPath(std::string_view relative) {
  std::vector<std::string> segs = Segments(relative);
  std::string full(kRoot);
  for (auto& s : segs) full += "\\" + s;
  return full;
}

// The path relative to the root, as TRegistry reports it.
std::string RelativeOf(const std::string& full) {
  auto slash = full.find('\\');
  return slash == std::string::npos ? std::string() : full.substr(slash + 1);
}

// A line feed is the one character a section line cannot hold.
bool ValidKeyName(std::string_view key) { return key.find('\n') == std::string_view::npos; }

}  // namespace

// ---------------------------------------------------------------- TRegistry

TRegistry::TRegistry(Access access) : access_(access) {}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  if (!ValidKeyName(key)) return false;
  std::string full = FullPath(key);
  std::optional<std::string> spelling = WithHive([&](const Hive& h) { return h.Spelling(full); });
  if (!spelling) {
    if (!canCreate || access_ == Access::Read) return false;
    try {
      ChangeHive([&](Hive& h) {
        bool existed = h.Find(full) != nullptr;
        spelling = h.Ensure(full, true).Path();
        return !existed;
      });
    } catch (const ERegistryException&) {
      return false;
    }
  }
  current_ = RelativeOf(*spelling);
  open_ = true;
  writable_ = access_ == Access::Write;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  if (!OpenKey(key, false)) return false;
  writable_ = false;
  return true;
}

void TRegistry::CloseKey() {
  current_.clear();
  open_ = false;
  writable_ = false;
}

bool TRegistry::KeyExists(const std::string& key) {
  if (!ValidKeyName(key)) return false;
  std::string full = FullPath(key);
  return WithHive([&](const Hive& h) { return h.Spelling(full).has_value(); });
}

bool TRegistry::DeleteKey(const std::string& key) {
  if (access_ == Access::Read || !ValidKeyName(key) || Segments(key).empty()) return false;
  std::string full = FullPath(key);
  bool removed = false;
  try {
    ChangeHive([&](Hive& h) { return removed = h.Remove(full); });
  } catch (const ERegistryException&) {
    return false;
  }
  return removed;
}

std::vector<std::string> TRegistry::GetKeyNames() {
  if (!open_) return {};
  std::string full = FullPath(current_);
  return WithHive([&](const Hive& h) { return h.Children(full); });
}

std::vector<std::string> TRegistry::GetValueNames() {
  if (!open_) return {};
  std::string full = FullPath(current_);
  return WithHive([&](const Hive& h) {
    std::vector<std::string> names;
    if (RegKey* k = h.Find(full)) {
      for (auto& v : k->values) names.push_back(v.name);
    }
    return names;
  });
}

namespace {

// A copy of the named value of the key at full, if both exist.
std::optional<RegValue> LookUp(const std::string& full, const std::string& name) {
  return WithHive([&](const Hive& h) -> std::optional<RegValue> {
    const RegKey* k = h.Find(full);
    if (!k) return std::nullopt;
    const RegValue* v = k->FindValue(name);
    if (!v) return std::nullopt;
    return *v;
  });
}

[[noreturn]] void InvalidType(const std::string& name) {
  throw ERegistryException("Invalid data type for '" + name + "'");
}

}  // namespace

bool TRegistry::ValueExists(const std::string& name) {
  return open_ && LookUp(FullPath(current_), name).has_value();
}

TRegistry::DataType TRegistry::GetDataType(const std::string& name) {
  if (!open_) return DataType::None;
  auto v = LookUp(FullPath(current_), name);
  return v ? v->type : DataType::None;
}

std::string TRegistry::ReadString(const std::string& name) {
  if (!open_) return {};
  auto v = LookUp(FullPath(current_), name);
  if (!v) return {};
  if (v->type != DataType::String) InvalidType(name);
  return v->text;
}

int32_t TRegistry::ReadInteger(const std::string& name) {
  auto v = open_ ? LookUp(FullPath(current_), name) : std::nullopt;
  if (!v || v->type != DataType::Integer) InvalidType(name);
  return v->number;
}

bool TRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

std::vector<uint8_t> TRegistry::ReadBinaryData(const std::string& name) {
  auto v = open_ ? LookUp(FullPath(current_), name) : std::nullopt;
  if (!v || v->type != DataType::Binary) InvalidType(name);
  return v->bytes;
}

namespace {

// Stores value in the key at full; throws with the value's name on any failure.
void Store(bool open, bool writable, const std::string& full, RegValue value) {
  std::string prefix = "Failed to set data for '" + value.name + "'";
  if (!open || !writable) throw ERegistryException(prefix + ": no key is open for writing");
  if (value.name.find('\n') != std::string::npos) throw ERegistryException(prefix + ": invalid value name");
  try {
    ChangeHive([&](Hive& h) {
      RegKey* k = h.Find(full);
      if (!k && full.find('\\') == std::string::npos) k = &h.Ensure(full, true);
      if (!k) throw ERegistryException("the key was deleted");
      k->SetValue(std::move(value));
      return true;
    });
  } catch (const ERegistryException& e) {
    throw ERegistryException(prefix + ": " + e.Message());
  }
}

}  // namespace

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // The class library reads a text up to its first NUL: refused rather than
  // read back cut.
  if (HasNul(value)) {
    throw ERegistryException("Failed to set data for '" + name + "': a text value cannot hold a NUL character");
  }
  RegValue v;
  v.name = name;
  v.type = DataType::String;
  v.text = value;
  Store(open_, writable_, FullPath(current_), std::move(v));
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  RegValue v;
  v.name = name;
  v.type = DataType::Integer;
  v.number = value;
  Store(open_, writable_, FullPath(current_), std::move(v));
}

void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteBinaryData(const std::string& name, const std::vector<uint8_t>& value) {
  RegValue v;
  v.name = name;
  v.type = DataType::Binary;
  v.bytes = value;
  Store(open_, writable_, FullPath(current_), std::move(v));
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (!open_ || !writable_) return false;
  std::string full = FullPath(current_);
  bool removed = false;
  try {
    ChangeHive([&](Hive& h) {
      RegKey* k = h.Find(full);
      return removed = (k && k->RemoveValue(name));
    });
  } catch (const ERegistryException&) {
    return false;
  }
  return removed;
}

size_t tarv::win::RegistryParseCountForTest() {
  HiveCache& c = TheCache();
  std::lock_guard<std::mutex> lock(c.mu);
  return c.parses;
}
