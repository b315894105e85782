/*
 * Checks the link time and version texts of a library file and the creation of temporary files.
 * Each test has its own folder and a fixed time zone; the temporary file tests add a fake clock,
 * because the number in a file name starts from the clock's ticks. Since that clock moves only
 * when told to, the names can be predicted exactly.
 */
#include "common/SystemTools.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/win/Clock.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Sets the process time zone for the scope.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz) {
    // tzset makes the C library take up the new TZ. This affects the whole process, hence the
    // scope.
    env_.emplace("TZ", tz);
    tzset();
  }
  // The library reads TZ again only on tzset, so restore the variable first.
  ~ScopedTimeZone() {
    env_.reset();
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<tarv::test::ScopedEnv> env_;
};

void SetModificationTime(const fs::path& file, std::time_t utcSeconds) {
  // utimensat takes the access time first and the modification time second; both get the same
  // value.
  const timespec times[2] = {{utcSeconds, 0}, {utcSeconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// 2025-03-01 10:00:00 UTC.
constexpr std::time_t kLinkedUtc = 1740823200;

class SystemToolsTest : public ::testing::Test {
 protected:
  tarv::test::TempDir tmp;
  // Eleven o'clock in a zone one hour east of UTC; needs no zone database.
  ScopedTimeZone zone{"XXX-1"};
};

TEST_F(SystemToolsTest, LinkTimeIsTheFilesModificationTimeInLocalTime) {
  const fs::path lib = tmp / "libSarvimo.so";
  tarv::test::WriteFileBytes(lib, "\x7f" "ELF");
  SetModificationTime(lib, kLinkedUtc);

  // POSIX offsets count westwards, so XXX-1 is one hour ahead of UTC and 10:00 UTC reads as 11:00.
  EXPECT_EQ(GetLinkTime(lib.string()), EncodeDateTime(2025, 3, 1, 11, 0, 0, 0));

  std::string text = "stale";
  GetBuildText(lib.string(), text);
  // No version resource on this platform: the numbers stay 0.
  EXPECT_EQ(text, "0.0.0 (Build: 0. 2025-03-01, 11:00)");
}

TEST_F(SystemToolsTest, MissingFileRaisesTheSystemError) {
  const std::string missing = (tmp / "none.so").string();
  try {
    GetLinkTime(missing);
    FAIL() << "no exception";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the system's own wording open.
    EXPECT_EQ(e.Message().rfind("System Error.  Code: 2.\n", 0), 0u) << e.Message();
  }
  std::string text;
  EXPECT_THROW(GetBuildText(missing, text), EOSError);
}

TEST_F(SystemToolsTest, VersionTextIsEmptyAndLeavesTheNumbersAlone) {
  const fs::path lib = tmp / "libLumbrez.so";
  tarv::test::WriteFileBytes(lib, "x");
  // Four different values, so that a number set to 0 or swapped with another would show.
  int32_t major = 7, minor = 8, build = 9, release = 10;
  std::string text = "1.0";
  for (bool shortForm : {true, false}) {
    GetFileVersionText(lib.string(), major, minor, text, shortForm, build, release);
    EXPECT_EQ(text, "");
    EXPECT_EQ(major, 7);
    EXPECT_EQ(minor, 8);
    EXPECT_EQ(build, 9);
    EXPECT_EQ(release, 10);
  }
}

class TempFileNameTest : public SystemToolsTest {
 protected:
  // Ticks start at 0, so the first number tried is 1.
  tarv::win::FakeClock clock;
  // Declared after the clock it refers to, so it is destroyed first.
  tarv::win::ScopedClock useClock{clock};
};

TEST_F(TempFileNameTest, CreatesANewEmptyOwnerOnlyFileNamedFromTheClock) {
  clock.AdvanceMs(0x1ABC);
  std::string name;
  MakeTempFileName(tmp.str(), name);
  ASSERT_EQ(name, (tmp / "tmp1ABC.tmp").string());
  ASSERT_TRUE(fs::is_regular_file(name));
  EXPECT_EQ(fs::file_size(name), 0u);
  struct stat st {};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  // The mask drops the file type bits; 0600 is read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A trailing slash on the folder makes no difference.
  std::string second;
  MakeTempFileName(tmp.str() + "/", second);
  // The clock has not moved, but the first file now occupies 1ABC, so the next number is used.
  EXPECT_EQ(second, (tmp / "tmp1ABD.tmp").string());
}

TEST_F(TempFileNameTest, TakenNumbersAreSkippedAndNothingIsOverwritten) {
  tarv::test::WriteFileBytes(tmp / "tmp1.tmp", "kept");
  tarv::test::WriteFileBytes(tmp / "tmp2.tmp", "kept");
  std::set<std::string> names;
  // Each call creates its file, so the following call finds that number taken. With 1 and 2
  // planted above, the results are 3, 4 and 5.
  for (int i = 0; i < 3; ++i) {
    std::string name;
    MakeTempFileName(tmp.str(), name);
    names.insert(fs::path(name).filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"tmp3.tmp", "tmp4.tmp", "tmp5.tmp"}));
  EXPECT_EQ(tarv::test::ReadFileBytes(tmp / "tmp1.tmp"), "kept");
  EXPECT_EQ(tarv::test::ReadFileBytes(tmp / "tmp2.tmp"), "kept");
}

TEST_F(TempFileNameTest, NumbersWrapPastFFFFWithoutZero) {
  clock.AdvanceMs(0xFFFF);
  // With FFFF taken, the next number would wrap to 0, which is skipped in favour of 1.
  tarv::test::WriteFileBytes(tmp / "tmpFFFF.tmp", "");
  std::string name;
  MakeTempFileName(tmp.str(), name);
  EXPECT_EQ(name, (tmp / "tmp1.tmp").string());
}

TEST_F(TempFileNameTest, NameIsEmptyWhenNoFileCanBeCreated) {
  tarv::test::WriteFileBytes(tmp / "plain", "x");
  // A folder whose file names would pass 260 characters.
  fs::path deep = tmp.path();
  while (deep.string().size() < 255) deep /= std::string(40, 'd');
  // Parts of 40 letters keep each name short while the whole path has at least 255 characters.
  // Adding /tmp1.tmp, nine more, gives at least 264.
  fs::create_directories(deep);

  const std::string cases[] = {"", (tmp / "missing").string(), (tmp / "plain").string(), deep.string()};
  for (const std::string& dir : cases) {
    // Old text in the variable shows that a failure clears the name instead of leaving it alone.
    std::string name = "previous";
    MakeTempFileName(dir, name);
    EXPECT_EQ(name, "") << dir;
  }
  EXPECT_TRUE(fs::is_empty(deep));
}

}  // namespace
