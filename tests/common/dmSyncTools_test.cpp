/*
 * Checks two rules: the host executable's file name alone decides whether this process counts as
 * the sync host, and the last profile's name is read only under that host. The tests set the host
 * path themselves instead of starting another program, so that path is state shared by the whole
 * process. The profile suite stores a value through the head-office session, then reads it back
 * through the free function and through the module's method, which must agree.
 */
#include "common/dmSyncTools.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win/ExePath.h"
#include "tests/common/MultiSessionTestDb.h"

namespace {

using tarv::test::MultiSessionDbTest;

TEST(IsSyncExeTest, OnlyTheFileNameSyncExeInAnyLetterCaseCounts) {
  struct Case {
    const char* path;
    bool sync;
  };
  const Case cases[] = {
      {"/opt/tarv/sync.exe", true},
      {"/SYNC.EXE", true},
      {"/srv/Host Folder/Sync.Exe", true},
      {"/opt/tarv/SYNC.EXE.bak", false},
      {"/opt/tarv/MYSYNC.EXE", false},
      {"/opt/sync.exe/host.exe", false},
      {"/opt/tarv/SYNC", false},
  };
  for (const Case& c : cases) {
    tarv::win::SetHostExePathForTest(c.path);
    EXPECT_EQ(IsSyncExe(), c.sync) << c.path;
  }
  // The path outlives this test, so it is cleared for whatever runs next in the process.
  tarv::win::SetHostExePathForTest("");
}

class SyncProfileTest : public MultiSessionDbTest {
 protected:
  void SetUp() override {
    MultiSessionDbTest::SetUp();
    centrala = ConnectCentrala();
  }
  void TearDown() override {
    centrala.reset();
    MultiSessionDbTest::TearDown();
  }
  ComponentPtr<TOraSession> centrala;
};

TEST_F(SyncProfileTest, ReadsTheTrimmedProfileNameOnlyUnderTheSyncHost) {
  // It is created but not opened here, which gives a session pointer that is not null yet cannot
  // be queried.
  auto closed = CreateOwnerless<TOraSession>();
  struct Case {
    const char* name;
    const char* host;
    bool storeValue;
    bool useClosed;
    bool useNull;
    const char* expected;
  };
  const Case cases[] = {
      {"sync host, value set", "sync.exe", true, false, false, "Druga Stacja"},
      {"sync host, value missing", "SYNC.EXE", false, false, false, ""},
      {"other host, value set", "host.exe", true, false, false, ""},
      {"sync host, no session", "sync.exe", true, false, true, ""},
      {"sync host, closed session", "sync.exe", true, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto global = View(*centrala, "\\GLOBAL");
    // The cases share one database, so without this the missing-value case would still find the
    // profile stored by the case before it.
    global->DelValue("DoCentrali\\Sync", "LastProfile");
    if (c.storeValue) {
      ASSERT_TRUE(global->WriteString("DoCentrali\\Sync", "LastProfile", "  Druga Stacja \t"));
    }
    SetHost(c.host);
    TOraSession* session = c.useNull ? nullptr : c.useClosed ? closed.get() : centrala.get();

    EXPECT_EQ(GetSyncProfile(session), c.expected);
    ComponentPtr<TdmSync> dm(Create<TdmSync>(nullptr));
    EXPECT_EQ(dm->getProfileInSyncMode(session), c.expected);
  }
}

}  // namespace
