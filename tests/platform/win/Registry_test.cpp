/*
 * Tests TRegistry, which keeps a tree of keys and typed values in a REGEDIT4 text file named by
 * TARV_REGISTRY. A key has to be opened before its values are read or written, and the object then
 * remembers that key's path. Objects share their data through the file, so a write by one is seen
 * by the next read of another. Writers take turns through a lock file. The tests cover the text
 * format, name matching, access rights, refused writes, concurrent writers, large files and odd
 * characters.
 */
#include "platform/win/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using tarv::test::ReadFileBytes;
using tarv::test::ScopedEnv;
using tarv::test::TempDir;
using tarv::test::WriteFileBytes;

namespace {

// Points the registry at a new temporary folder for each test. Each member is built from the one
// before it, so the declaration order has to stay.
class RegistryTest : public ::testing::Test {
 protected:
  TempDir dir_;
  fs::path file_ = dir_ / "registry.reg";
  ScopedEnv env_{"TARV_REGISTRY", file_.string()};

  // Left-over temporary files of the registry in folder.
  static std::set<std::string> StrayFiles(const fs::path& folder) {
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(folder)) {
      std::string name = e.path().filename().string();
      // The lock file stays beside the registry for good and is not a leftover; other names with
      // this prefix are.
      if (name.starts_with("registry.reg") && name != "registry.reg" && name != "registry.reg.lock") {
        out.insert(name);
      }
    }
    return out;
  }
};

}  // namespace

TEST(RegistryFilePathTest, EnvironmentOrDefault) {
  struct Case {
    // An unset variable and an empty one both mean the default path.
    std::optional<std::string> env;
    std::string expected;
  } cases[] = {
      {std::nullopt, "/etc/tarv/registry.reg"},
      {"", "/etc/tarv/registry.reg"},
      {"/tmp/x/my.reg", "/tmp/x/my.reg"},
  };
  for (const auto& c : cases) {
    ScopedEnv env("TARV_REGISTRY", c.env);
    EXPECT_EQ(tarv::win::RegistryFilePath(), c.expected) << c.env.value_or("<unset>");
  }
}

TEST_F(RegistryTest, RoundTripOfAllTypesWritesTheExportFormat) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Kelto\\Log", true));
    // The leading backslash is accepted but is not part of the remembered path.
    EXPECT_EQ(reg.CurrentPath(), "Software\\Kelto\\Log");
    reg.WriteString("Log", "c:\\tarv\\log\\ \"q\" zażółć");
    reg.WriteInteger("Count", 31);
    // Integers are stored as 32 bits in two's complement, so -2 becomes fffffffe and reads back as
    // -2.
    reg.WriteInteger("Minus", -2);
    reg.WriteBool("ZapisLogow", true);
    reg.WriteBinaryData("Blob", {0x01, 0x02, 0xff});
    reg.WriteBinaryData("Empty", {});
    // A line break would end a quoted value's line, so this text is written as hex(1): its bytes
    // 61,0d,0a,62 and a closing 00.
    reg.WriteString("Lines", "a\r\nb");
    // The empty name is the key's default value, written as @ in the file.
    reg.WriteString("", "default");
  }
  // The bytes are compared exactly: parents get sections of their own though they hold no values,
  // and values keep the order of writing.
  EXPECT_EQ(ReadFileBytes(file_),
            "REGEDIT4\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Kelto]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Kelto\\Log]\n"
            "\"Log\"=\"c:\\\\tarv\\\\log\\\\ \\\"q\\\" zażółć\"\n"
            "\"Count\"=dword:0000001f\n"
            "\"Minus\"=dword:fffffffe\n"
            "\"ZapisLogow\"=dword:00000001\n"
            "\"Blob\"=hex:01,02,ff\n"
            "\"Empty\"=hex:\n"
            "\"Lines\"=hex(1):61,0d,0a,62,00\n"
            "@=\"default\"\n");

  // A new file is its owner's alone (it may hold passwords); a replaced one
  // keeps its mode.
  EXPECT_EQ(fs::status(file_).permissions(), fs::perms(0600));
  // Differs from the 0600 of a new file, so the check after the next write can tell a kept mode
  // from a fresh one.
  fs::permissions(file_, fs::perms(0640));
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Kelto\\Log", false));
    reg.WriteInteger("Count", 31);
  }
  EXPECT_EQ(fs::status(file_).permissions(), fs::perms(0640));

  TRegistry reg(TRegistry::Access::Read);
  ASSERT_TRUE(reg.OpenKey("Software\\Kelto\\Log", false));
  EXPECT_EQ(reg.ReadString("Log"), "c:\\tarv\\log\\ \"q\" zażółć");
  EXPECT_EQ(reg.ReadInteger("Count"), 31);
  EXPECT_EQ(reg.ReadInteger("Minus"), -2);
  EXPECT_TRUE(reg.ReadBool("ZapisLogow"));
  EXPECT_EQ(reg.ReadBinaryData("Blob"), (std::vector<uint8_t>{0x01, 0x02, 0xff}));
  EXPECT_TRUE(reg.ReadBinaryData("Empty").empty());
  EXPECT_EQ(reg.ReadString("Lines"), "a\r\nb");
  EXPECT_EQ(reg.ReadString(""), "default");
  // Reading the file back keeps the order of the lines, with the default value listed under its
  // empty name.
  EXPECT_EQ(reg.GetValueNames(),
            (std::vector<std::string>{"Log", "Count", "Minus", "ZapisLogow", "Blob", "Empty", "Lines", ""}));
}

TEST_F(RegistryTest, ReadsHandWrittenFileAndSkipsMalformedLines) {
  // Mixes good lines with broken ones. The good ones carry a byte order mark, CR LF endings, stray
  // blanks, spaces around the equals sign and a hex value continued on a second line.
  WriteFileBytes(file_,
                 "\xEF\xBB\xBFREGEDIT4\r\n"
                 "\r\n"
                 "\"Orphan\"=\"before any section\"\r\n"
                 "; a comment\r\n"
                 "  [HKEY_LOCAL_MACHINE\\Software\\Kelto\\Log]   \r\n"
                 "\"Log\" = \"d:\\\\logs\\\\\"\r\n"
                 "  \"Quote\"=\"say \\\"hi\\\"\"\t\r\n"
                 "\"Flag\"=DWORD:1F\r\n"
                 "\"Bytes\"=hex:de,ad,\\\r\n"
                 "   be,ef\r\n"
                 "\"Unterminated\"=\"no end\r\n"
                 "\"BadDword\"=dword:xyz\r\n"
                 "\"TooLong\"=dword:123456789\r\n"
                 "\"BadHex\"=hex:1,zz\r\n"
                 "\"Unknown\"=qword:1\r\n"
                 "\"NoEquals\" \"x\"\r\n"
                 "garbage line\r\n"
                 "\"Kind\"=hex(2):41,00\r\n"
                 "\"Log\"=\"last one wins\"\r\n"
                 "[-HKEY_LOCAL_MACHINE\\Software\\Gone]\r\n"
                 "\"Lost\"=\"belongs to a deletion\"\r\n"
                 "[HKEY_LOCAL_MACHINE\\Software\\Unclosed\r\n"
                 "\r\n"
                 "[HKEY_CURRENT_USER\\Other]\r\n"
                 "\"Keep\"=\"me\"\r\n");

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Kelto\\Log", false));
  // The name appears twice under this key, and the later line replaces the earlier one.
  EXPECT_EQ(reg.ReadString("Log"), "last one wins");
  EXPECT_EQ(reg.ReadString("Quote"), "say \"hi\"");
  // The type word may be in capitals and fewer than eight digits will do: 1F is 31. Nine digits,
  // as in TooLong, drop the line.
  EXPECT_EQ(reg.ReadInteger("Flag"), 0x1f);
  // The backslash at the line's end joins the next line, so de,ad and be,ef make one value of four
  // bytes.
  EXPECT_EQ(reg.ReadBinaryData("Bytes"), (std::vector<uint8_t>{0xde, 0xad, 0xbe, 0xef}));
  // A hex kind without a type of its own here is reported as binary, yet its number has to survive
  // a rewrite.
  EXPECT_EQ(reg.GetDataType("Kind"), TRegistry::DataType::Binary);
  // Orphan has no section above it, and Lost follows a deletion header, so it must not slip into
  // the section before that. The others have a broken or unknown value.
  for (const char* skipped : {"Orphan", "Unterminated", "BadDword", "TooLong", "BadHex", "Unknown", "NoEquals", "Lost"}) {
    EXPECT_FALSE(reg.ValueExists(skipped)) << skipped;
  }
  // Parents of a section exist even without sections of their own.
  EXPECT_TRUE(reg.KeyExists("Software\\Kelto"));
  EXPECT_FALSE(reg.KeyExists("Software\\Gone"));
  // A header without its closing bracket makes no key.
  EXPECT_FALSE(reg.KeyExists("Software\\Unclosed"));

  // A write keeps what it does not touch, other hives and value kinds included.
  reg.WriteInteger("Flag", 2);
  std::string text = ReadFileBytes(file_);
  // This hive is not reachable through the opened path, so the text itself has to be searched.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Other]\n\"Keep\"=\"me\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Kind\"=hex(2):41,00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Bytes\"=hex:de,ad,be,ef\n"), std::string::npos) << text;
  // The whole file is rewritten with plain line feeds, although it was read with CR LF.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  TRegistry again(TRegistry::Access::Read);
  ASSERT_TRUE(again.OpenKey("Software\\Kelto\\Log", false));
  EXPECT_EQ(again.ReadInteger("Flag"), 2);
  EXPECT_EQ(again.ReadString("Quote"), "say \"hi\"");
}

TEST_F(RegistryTest, BinaryGarbageDoesNotCrashAndReadsEmpty) {
  std::string junk;
  // 131 is odd, so the low byte runs through all 256 values before it repeats; 4096 steps make 16
  // rounds, NULs and line breaks included.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
  // Then come the format's own marks cut short: empty brackets, a lone quote, a name without a
  // value, and hex kinds that stop in the middle.
  junk += "\n[\n]\n\"\n\"=\n@\n@=\n\"a\"=hex(\n\"b\"=hex(1\n\"c\"=hex:\\";
  WriteFileBytes(file_, junk);
  TRegistry reg(TRegistry::Access::Read);
  EXPECT_FALSE(reg.KeyExists("Software"));
  EXPECT_TRUE(reg.OpenKey("", false));  // the root always exists
  EXPECT_TRUE(reg.GetKeyNames().empty());
}

TEST_F(RegistryTest, KeyAndValueNamesIgnoreCaseAndKeepFirstSpelling) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Kelto\\Log", true));
  reg.WriteString("Log", "one");

  TRegistry other;
  // These differ in case, in leading and trailing backslashes and in doubled ones. Creation is
  // allowed, so a failed match would add a second key instead of finding the first.
  for (const char* spelling : {"SOFTWARE\\kelto\\LOG", "\\software\\Kelto\\log\\", "\\\\Software\\\\KELTO\\log"}) {
    ASSERT_TRUE(other.OpenKey(spelling, true)) << spelling;
    EXPECT_EQ(other.CurrentPath(), "Software\\Kelto\\Log") << spelling;
    EXPECT_TRUE(other.ValueExists("LOG")) << spelling;
    EXPECT_EQ(other.ReadString("lOg"), "one") << spelling;
  }
  // Matches the existing Log and replaces its data; the stored name keeps its first spelling.
  other.WriteString("LOG", "two");
  other.WriteString("ZAPIS", "x");
  ASSERT_TRUE(other.OpenKey("SOFTWARE\\KELTO\\LOG\\Sub", true));
  // Just the new last part takes the spelling given; the parts that exist keep theirs.
  EXPECT_EQ(other.CurrentPath(), "Software\\Kelto\\Log\\Sub");

  // Folding is not ASCII-only: Polish letters match their other case.
  ASSERT_TRUE(other.OpenKey("Software\\Kelto\\Źródła\\Łódź", true));
  ASSERT_TRUE(other.OpenKey("SOFTWARE\\KELTO\\źRÓDŁA\\łÓDŹ", false));
  EXPECT_EQ(other.CurrentPath(), "Software\\Kelto\\Źródła\\Łódź");
  other.WriteString("Gęś", "1");
  EXPECT_EQ(other.ReadString("GĘŚ"), "1");
  // A path counts from the root even without a leading backslash, though a deeper key is open at
  // this point.
  ASSERT_TRUE(other.OpenKey("software\\kelto", false));
  // Direct children only: Sub and Łódź lie one level lower and are not listed.
  EXPECT_EQ(other.GetKeyNames(), (std::vector<std::string>{"Log", "Źródła"}));

  EXPECT_EQ(reg.ReadString("Log"), "two");  // no stale copy in the first object
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Log", "ZAPIS"}));
  std::string text = ReadFileBytes(file_);
  // The listings could hide a duplicate or a respelled name, so the raw text is searched too.
  EXPECT_EQ(text.find("SOFTWARE"), std::string::npos) << text;
  EXPECT_EQ(text.find("\"LOG\""), std::string::npos) << text;
}

TEST_F(RegistryTest, ReadsOfMissingOrOtherTypedValues) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("K", true));
    reg.WriteString("Text", "5");
    reg.WriteInteger("Number", 5);
    reg.WriteBinaryData("Bytes", {5});
  }
  TRegistry reg(TRegistry::Access::Read);
  ASSERT_TRUE(reg.OpenKey("K", false));
  // A missing text reads as empty, while the other types have no such neutral answer and throw, as
  // the cases below show.
  EXPECT_EQ(reg.ReadString("Missing"), "");

  // Each read is wrapped in a function so that one loop can check both the exception and the name
  // in its message. A missing value and one of another type give the same message.
  struct Case {
    const char* what;
    std::function<void()> read;
    const char* name;
  } throwing[] = {
      {"string of integer", [&] { reg.ReadString("Number"); }, "Number"},
      {"string of binary", [&] { reg.ReadString("Bytes"); }, "Bytes"},
      {"integer of string", [&] { reg.ReadInteger("Text"); }, "Text"},
      {"integer of missing", [&] { reg.ReadInteger("Missing"); }, "Missing"},
      {"bool of string", [&] { reg.ReadBool("Text"); }, "Text"},
      {"bool of missing", [&] { reg.ReadBool("Missing"); }, "Missing"},
      {"binary of integer", [&] { reg.ReadBinaryData("Number"); }, "Number"},
      {"binary of missing", [&] { reg.ReadBinaryData("Missing"); }, "Missing"},
  };
  for (const auto& c : throwing) {
    try {
      c.read();
      // Reached only if the read returned normally, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), std::string("Invalid data type for '") + c.name + "'") << c.what;
      EXPECT_EQ(e.ClassName(), "ERegistryException");
    }
  }

  EXPECT_EQ(reg.GetDataType("Text"), TRegistry::DataType::String);
  EXPECT_EQ(reg.GetDataType("Number"), TRegistry::DataType::Integer);
  EXPECT_EQ(reg.GetDataType("Bytes"), TRegistry::DataType::Binary);
  EXPECT_EQ(reg.GetDataType("Missing"), TRegistry::DataType::None);

  // With no key open nothing is found and nothing can be written.
  reg.CloseKey();
  EXPECT_FALSE(reg.ValueExists("Text"));
  EXPECT_EQ(reg.ReadString("Text"), "");
  // The value exists in the file, but without an open key it counts as missing.
  EXPECT_THROW(reg.ReadInteger("Number"), ERegistryException);
  TRegistry writer;
  EXPECT_THROW(writer.WriteString("Text", "x"), ERegistryException);
}

TEST_F(RegistryTest, KeysSubKeysAndDeletion) {
  TRegistry reg;
  // Each open creates the whole path, so C appears as the parent of deep. The last one, Soft\a,
  // stays open and takes the value v.
  for (const char* key : {"Soft\\b", "Soft\\C\\deep", "Soft\\a"}) ASSERT_TRUE(reg.OpenKey(key, true));
  reg.WriteString("v", "1");
  ASSERT_TRUE(reg.OpenKey("Soft", false));
  reg.WriteString("z", "1");
  reg.WriteString("y", "2");
  // Keys are listed in alphabetical order without regard to case; by byte value C would come
  // first. Values stay in the order of writing.
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"a", "b", "C"}));
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"z", "y"}));

  // Deletion ignores case as well, and the second try returns false because nothing is left to
  // delete.
  EXPECT_TRUE(reg.DeleteValue("Z"));
  EXPECT_FALSE(reg.DeleteValue("z"));
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"y"}));

  // Takes the subkeys along, so deep is gone too.
  EXPECT_TRUE(reg.DeleteKey("\\soft\\c"));
  EXPECT_FALSE(reg.KeyExists("Soft\\C\\deep"));
  EXPECT_FALSE(reg.DeleteKey("Soft\\C"));
  EXPECT_FALSE(reg.DeleteKey(""));  // the root stays
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(reg.OpenKey("Soft\\C\\deep", false));
  EXPECT_EQ(reg.CurrentPath(), "Soft");  // a failed open keeps the open key
}

TEST_F(RegistryTest, WriteToAKeyDeletedMeanwhileFailsWithoutRecreatingIt) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Gone", true));
  TRegistry other;
  // The first object holds a path, not a hold on the key, so another object can delete the key
  // while it is open.
  ASSERT_TRUE(other.DeleteKey("Software\\Gone"));
  EXPECT_FALSE(reg.ValueExists("x"));
  // Putting the key back here would undo the other object's deletion, so the write has to fail
  // instead.
  EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException);
  EXPECT_FALSE(other.KeyExists("Software\\Gone"));
}

TEST_F(RegistryTest, ReadAccessNeverWrites) {
  TRegistry reg(TRegistry::Access::Read);
  // The wish to create is ignored under read access: the open fails and not even an empty file
  // appears.
  EXPECT_FALSE(reg.OpenKey("Software\\Kelto\\Log", true));
  EXPECT_FALSE(fs::exists(file_));

  {
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("Software\\Kelto\\Log", true));
    writer.WriteString("Log", "x");
  }
  std::string before = ReadFileBytes(file_);
  // The same call succeeds now, because the key exists and nothing has to be created.
  ASSERT_TRUE(reg.OpenKey("Software\\Kelto\\Log", true));
  EXPECT_THROW(reg.WriteString("Log", "y"), ERegistryException);
  EXPECT_THROW(reg.WriteBool("New", true), ERegistryException);
  // Refused deletions answer false, while refused writes throw.
  EXPECT_FALSE(reg.DeleteValue("Log"));
  EXPECT_FALSE(reg.DeleteKey("Software\\Kelto\\Log"));

  TRegistry writer;
  // The object itself may write; opening the key this way withdraws that right for the values.
  ASSERT_TRUE(writer.OpenKeyReadOnly("Software\\Kelto\\Log"));
  EXPECT_THROW(writer.WriteString("Log", "y"), ERegistryException);
  EXPECT_EQ(ReadFileBytes(file_), before);
}

// Each case makes writing impossible in its own way, after the registry file
// (if any) has been written. Root ignores permission bits, so the cases that
// rely on them are skipped there; the others hold for everyone.
TEST_F(RegistryTest, UnwritableRegistryIsReadAndNothingIsCreated) {
  // setUp spoils the folder in its own way and returns the path the registry should then use.
  // needsPermissionBits marks the cases that depend on file modes, and fileExists tells whether
  // the seeded value can still be read.
  struct Case {
    const char* what;
    bool needsPermissionBits;
    bool fileExists;
    std::function<fs::path(const fs::path& folder)> setUp;  // returns the registry path
  } cases[] = {
      {"folder mode 0555", true, true,
       [](const fs::path& folder) {
         fs::permissions(folder, fs::perms(0555));
         return folder / "registry.reg";
       }},
      {"file mode 0444", true, true,
       [](const fs::path& folder) {
         fs::permissions(folder / "registry.reg", fs::perms(0444));
         return folder / "registry.reg";
       }},
      {"lock file is a folder", false, true,
       [](const fs::path& folder) {
         // Seeding the registry left a lock file here, which has to go before a folder can take
         // its name. A folder cannot be opened for writing, not even by root.
         fs::remove(folder / "registry.reg.lock");
         fs::create_directory(folder / "registry.reg.lock");
         return folder / "registry.reg";
       }},
      {"folder is a regular file", false, false,
       [](const fs::path& folder) {
         // A path that leads through a regular file cannot be opened or created.
         WriteFileBytes(folder / "plain", "x");
         return folder / "plain" / "registry.reg";
       }},
      {"folder is missing", false, false, [](const fs::path& folder) { return folder / "none" / "registry.reg"; }},
  };
  bool privileged = geteuid() == 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsPermissionBits && privileged) continue;  // root would write anyway
    TempDir dir;
    fs::path folder = dir.path() / "reg";
    fs::create_directory(folder);
    {
      // Seeds a value while writing still works. The block ends this setting before the variable
      // is pointed at the path from setUp.
      ScopedEnv env("TARV_REGISTRY", (folder / "registry.reg").string());
      TRegistry writer;
      ASSERT_TRUE(writer.OpenKey("Software\\Kelto\\Log", true));
      writer.WriteString("Log", "kept");
    }
    fs::path file = c.setUp(folder);
    ScopedEnv env("TARV_REGISTRY", file.string());
    std::string before = ReadFileBytes(file);

    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\New", true));
    EXPECT_FALSE(reg.KeyExists("Software\\New"));
    EXPECT_FALSE(reg.DeleteKey("Software\\Kelto\\Log"));
    if (c.fileExists) {
      // Creation is requested, but the key exists, so the open needs no write and succeeds.
      ASSERT_TRUE(reg.OpenKey("Software\\Kelto\\Log", true));
      EXPECT_EQ(reg.ReadString("Log"), "kept");
      EXPECT_FALSE(reg.DeleteValue("Log"));
      try {
        reg.WriteString("Log", "changed");
        ADD_FAILURE() << "no exception";
      } catch (const ERegistryException& e) {
        // The message has to name both the value and the file, so that a user can find out which
        // path refused the write.
        EXPECT_NE(e.Message().find("Failed to set data for 'Log'"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(file.string()), std::string::npos) << e.Message();
      }
      EXPECT_EQ(ReadFileBytes(file), before);
      // The refused write must not linger in memory either: the object still gives the value from
      // the file.
      EXPECT_EQ(reg.ReadString("Log"), "kept");
    } else {
      EXPECT_FALSE(reg.OpenKey("Software\\Kelto\\Log", false));
      EXPECT_FALSE(fs::exists(file));
      // The missing folder must not be created on the way to a failed write.
      EXPECT_FALSE(fs::exists(folder / "none"));
    }
    // Gives the folder its write permission back; without it the entries inside could not be
    // removed.
    fs::permissions(folder, fs::perms(0755));
    EXPECT_TRUE(StrayFiles(folder).empty());
  }
}

// Writers in separate processes (and threads) each re-read the file under the
// lock, so none loses another's values.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  constexpr int kPerWriter = 200;
  // Reports failure by its result, because it also runs in child processes, whose test assertions
  // the parent would not see. Odd numbers are written as integers and even ones as text, so both
  // kinds take part.
  auto writeMany = [](char tag) {
    TRegistry reg;
    if (!reg.OpenKey("Software\\Race", true)) return false;
    for (int i = 0; i < kPerWriter; ++i) {
      std::string name = std::string(1, tag) + std::to_string(i);
      if (i % 2) {
        reg.WriteInteger(name, i);
      } else {
        reg.WriteString(name, name);
      }
    }
    return true;
  };
  auto check = [&](const std::string& tags) {
    TRegistry reg(TRegistry::Access::Read);
    ASSERT_TRUE(reg.OpenKey("Software\\Race", false));
    // The count catches lost and surplus names: 2 writers times 200 make 400, and 800 after the
    // threads.
    EXPECT_EQ(reg.GetValueNames().size(), tags.size() * kPerWriter);
    for (char tag : tags) {
      for (int i = 0; i < kPerWriter; ++i) {
        std::string name = std::string(1, tag) + std::to_string(i);
        if (i % 2) {
          EXPECT_EQ(reg.ReadInteger(name), i) << name;
        } else {
          EXPECT_EQ(reg.ReadString(name), name) << name;
        }
      }
    }
  };

  pid_t children[2];
  const char tags[2] = {'p', 'q'};
  for (int k = 0; k < 2; ++k) {
    // The processes come before the threads, as a fork copies only the calling thread.
    children[k] = fork();
    ASSERT_GE(children[k], 0);
    if (children[k] == 0) {
      bool ok = false;
      // An exception must not leave this block, or the child would carry on as a second copy of
      // the test program.
      try {
        ok = writeMany(tags[k]);
      } catch (...) {
      }
      // Ends the child at once, without running destructors or exit handlers. Otherwise its copy
      // of the fixture would clean up the folder the other writers are still using.
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child's exit status is the only word it sends back; a crash fails the first half of the
    // condition.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  check("pq");

  // Within one process the writers have to exclude each other too, not just other processes. New
  // tags add to the values written before, so the last check covers all four writers.
  std::thread a([&] { EXPECT_TRUE(writeMany('s')); });
  std::thread b([&] { EXPECT_TRUE(writeMany('t')); });
  a.join();
  b.join();
  check("pqst");
  EXPECT_TRUE(StrayFiles(dir_.path()).empty());
}

// ------------------------------------------------------------ large files

// Each step below costs one lookup per path segment; with a lookup per
// prefix of the path they took minutes.
TEST_F(RegistryTest, AKeyPathOfManyPartsAndAFileOfManySectionsOpenAndRead) {
  constexpr int kParts = 30000;
  std::string deep = "Software";
  // Ten short names repeat along the path, so a key is told from the others by its whole path and
  // not by its last part.
  for (int i = 0; i < kParts; ++i) deep += "\\p" + std::to_string(i % 10);
  std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + deep + "]\n\"Deep\"=\"bottom\"\n";
  constexpr int kSections = 30000;
  // 30000 sections side by side under one parent, the wide counterpart of the deep path.
  for (int i = 0; i < kSections; ++i) {
    text += "\n[HKEY_LOCAL_MACHINE\\Software\\Wide\\k" + std::to_string(i) + "]\n\"N\"=dword:" +
            std::to_string(i % 10) + "\n";
  }
  WriteFileBytes(file_, text);

  TRegistry reg(TRegistry::Access::Read);
  ASSERT_TRUE(reg.OpenKey(deep, false));
  EXPECT_EQ(reg.ReadString("Deep"), "bottom");
  ASSERT_TRUE(reg.OpenKey("Software\\Wide", false));
  std::vector<std::string> names = reg.GetKeyNames();
  ASSERT_EQ(names.size(), static_cast<size_t>(kSections));
  // Steps of 997 open 31 keys spread over the range, from 0 to 29910.
  for (int i = 0; i < kSections; i += 997) {
    ASSERT_TRUE(reg.OpenKey("Software\\Wide\\k" + std::to_string(i), false));
    EXPECT_EQ(reg.ReadInteger("N"), i % 10);
  }

  // A write keeps both.
  TRegistry writer;
  ASSERT_TRUE(writer.OpenKey("Software\\Wide\\k7", false));
  // Replaces the 7 that the section was written with; the reader then has to see 70 here and the
  // deep key unharmed.
  writer.WriteInteger("N", 70);
  ASSERT_TRUE(reg.OpenKey(deep, false));
  EXPECT_EQ(reg.ReadString("Deep"), "bottom");
  ASSERT_TRUE(reg.OpenKey("Software\\Wide\\k7", false));
  EXPECT_EQ(reg.ReadInteger("N"), 70);
}

TEST_F(RegistryTest, AnUnchangedFileIsParsedOnce) {
  WriteFileBytes(file_, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Kelto]\n\"A\"=\"1\"\n");
  // The counter is compared by difference, since other tests in the same process may have raised
  // it already.
  const size_t before = tarv::win::RegistryParseCountForTest();
  TRegistry reg(TRegistry::Access::Read);
  ASSERT_TRUE(reg.OpenKey("Software\\Kelto", false));
  // The open and 50 reads together may cost a single parse.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(reg.ReadString("A"), "1");
  EXPECT_EQ(tarv::win::RegistryParseCountForTest() - before, 1u);

  // Changed in place, even to the same size and within the same instant, it
  // is read again.
  WriteFileBytes(file_, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Kelto]\n\"A\"=\"2\"\n");
  EXPECT_EQ(reg.ReadString("A"), "2");
  // Our own write leaves nothing to parse.
  TRegistry writer;
  ASSERT_TRUE(writer.OpenKey("Software\\Kelto", false));
  writer.WriteString("A", "3");
  // Taken after the write, so a parse made by the writer's own open does not count; what matters
  // is that the reader's next read adds none.
  const size_t afterWrite = tarv::win::RegistryParseCountForTest();
  EXPECT_EQ(reg.ReadString("A"), "3");
  EXPECT_EQ(tarv::win::RegistryParseCountForTest(), afterWrite);
}

// ------------------------------------------------------- NULs and key names

TEST_F(RegistryTest, ATextWithANulIsRefusedAndOneFromTheFileIsKeptAsItIs) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Kelto", true));
  try {
    // The length is given because a plain literal would end at the NUL and the test would write
    // just "a".
    reg.WriteString("Nul", std::string("a\0b", 3));
    ADD_FAILURE() << "written";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Failed to set data for 'Nul': a text value cannot hold a NUL character");
  }
  // The refusal comes before anything is stored, so no shortened value is left behind.
  EXPECT_FALSE(reg.ValueExists("Nul"));

  // Written by another program: a quoted text with a NUL, bytes of a text
  // with one. Another value's write changes neither.
  static constexpr char kWritten[] =
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Kelto]\n"
      "\"Quoted\"=\"a\0b\"\n"
      "\"Bytes\"=hex(1):61,00,62,00\n";
  // The size includes the literal's closing NUL, which is taken off; the NUL inside the quoted
  // text stays.
  WriteFileBytes(file_, std::string(kWritten, sizeof kWritten - 1));
  const std::string quoted = reg.ReadString("Quoted");
  const std::string bytes = reg.ReadString("Bytes");
  EXPECT_EQ(quoted, std::string("a\0b", 3));
  EXPECT_EQ(bytes, "a") << "a text ends at its NUL, as the class library reads it";
  // Writing one value rewrites the file, so the two odd ones have to be carried over as they were.
  reg.WriteString("Other", "x");
  EXPECT_EQ(reg.ReadString("Quoted"), quoted);
  EXPECT_EQ(reg.ReadString("Bytes"), bytes);
  // Reading gives just "a", but all four bytes have to remain: the rewrite must not store the
  // shortened text.
  EXPECT_NE(ReadFileBytes(file_).find("\"Bytes\"=hex(1):61,00,62,00\n"), std::string::npos);
}

TEST_F(RegistryTest, EveryListedKeyOpens) {
  // Names with a carriage return, a NUL, outer blanks and brackets, and one Polish word in
  // capitals and in small letters.
  static constexpr char kWritten[] =
      "REGEDIT4\n\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Odd\\cr\rinside]\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Odd\\nul\0inside]\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Odd\\ blank around ]\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Odd\\]bracket[]\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Odd\\ZA\xC5\xBB\xC3\x93\xC5\x81\xC4\x86]\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Odd\\za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\\sub]\n";
  WriteFileBytes(file_, std::string(kWritten, sizeof kWritten - 1));
  TRegistry reg(TRegistry::Access::Read);
  ASSERT_TRUE(reg.OpenKey("Software\\Odd", false));
  const std::vector<std::string> names = reg.GetKeyNames();
  // Six sections but five names, because the last two differ only in case and are the same key.
  EXPECT_EQ(names.size(), 5u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The listed name goes back unchanged, so trimming or cutting it in either the listing or the
    // lookup would make the open fail.
    EXPECT_TRUE(reg.OpenKey("Software\\Odd\\" + name, false));
    EXPECT_TRUE(reg.KeyExists("Software\\Odd\\" + name));
  }
}
