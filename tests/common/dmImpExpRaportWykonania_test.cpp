/*
 * Checks that the report hook leaves no trace: it compares row counts, pending work and log files
 * before and after two calls, one with open sessions and one with a null and an unconnected
 * session.
 */
#include "common/dmImpExpRaportWykonania.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/common/MultiSessionTestDb.h"

namespace {

using tarv::test::MultiSessionDbTest;

using RaportTest = MultiSessionDbTest;

// The hook records nothing: both databases and the log folder stay as they were.
TEST_F(RaportTest, RecordsNothingAndNeverRaises) {
  namespace fs = std::filesystem;
  auto local = ConnectStation();
  auto centrala = ConnectCentrala();
  auto closed = CreateOwnerless<TOraSession>();
  // Joins two counts in one number; a newly created table would show in the column count.
  const std::string countAll =
      "SELECT (SELECT COUNT(*) FROM Rejestr) * 1000 + (SELECT COUNT(*) FROM USER_TAB_COLS)";
  auto logFiles = [&] {
    std::map<std::string, uintmax_t> files;
    // Sizes are kept with the names, so a line appended to an existing log is noticed too.
    for (const auto& e : fs::directory_iterator(logDir)) files[e.path().filename().string()] = e.file_size();
    return files;
  };
  // Taken after connecting, so anything logged by that is already included.
  const auto logsBefore = logFiles();
  const int64_t localBefore = Int(*local, countAll);
  const int64_t centralaBefore = Int(*centrala, countAll + " + (SELECT COUNT(*) FROM Synch)");

  EXPECT_NO_THROW(ZapiszRaportWykonania(local.get(), centrala.get(), "ImpKontrahenci", "OK", ""));
  EXPECT_NO_THROW(ZapiszRaportWykonania(nullptr, closed.get(), "ExpKontrahenci", "Niewykonany", "ORA-00054: busy"));

  EXPECT_EQ(Int(*local, countAll), localBefore);
  EXPECT_EQ(Int(*centrala, countAll + " + (SELECT COUNT(*) FROM Synch)"), centralaBefore);
  EXPECT_FALSE(local->HasPendingWork());
  EXPECT_FALSE(centrala->HasPendingWork());
  EXPECT_EQ(logFiles(), logsBefore) << "no log was written";
}

}  // namespace
