/*
 * Runs the numbered upgrade modules and the table upgrade against a station database of the
 * fixture and checks the columns, settings, rights, counter and log they leave. A module is
 * created, given the fixture's session and then started with MakeUpgrade, which goes on after a
 * failed statement. The log therefore matters as much as the result: it tells a repeat, which is
 * tolerated, from another failure, which makes the upgrade return false.
 */
#include <gtest/gtest.h>

#include "counterparty/RightsSupport.h"
#include "counterparty/dmUpg_2117_2118.h"
#include "counterparty/dmUpg_2121_2122.h"
#include "counterparty/dmUpg_2125_2126.h"
#include "counterparty/upgAlterTable.h"
#include "tests/counterparty/StationTestDb.h"

namespace tarv::test {
namespace {

class UpgradeScriptsTest : public StationDbTest {
 protected:
  // Reads the whole log, so a test that runs a module twice has to cut off what the first run
  // wrote.
  std::string HostLog(const std::string& name) {
    return ReadFileBytes(tmp / "bin" / name);
  }
};

TEST_F(UpgradeScriptsTest, ARepeatedFullUpgradeLogsTheRepeatsAndStillSucceeds) {
  {
    // The table upgrade has to run first: it makes tables such as RemNagl, so that the script's
    // own CREATE TABLE meets an existing name and logs ORA-00955.
    ComponentPtr<TupgAlterTable> upg(Create<TupgAlterTable>(nullptr));
    upg->DBSession = session.get();
    ASSERT_TRUE(upg->AlterTables()) << upg->ErrorMessage;
  }
  Exec("create table TMob (ID NUMBER(10) PRIMARY KEY)");
  ComponentPtr<TdmUpg_2117_2118> upg(Create<TdmUpg_2117_2118>(nullptr));
  upg->SetSession(session.get());
  EXPECT_TRUE(upg->MakeUpgrade()) << HostLog("dm_2117_2118.log");
  EXPECT_EQ(Int("select MinVersion from TablesVer"), 118);
  EXPECT_TRUE(HasColumn("RemStanEwid", "ID"));
  EXPECT_TRUE(HasColumn("TMob", "PrePayment"));
  const std::string first = HostLog("dm_2117_2118.log");
  EXPECT_NE(first.find("CREATE TABLE RemNagl"), std::string::npos) << "tables of an older run are logged";
  EXPECT_NE(first.find("ORA-00955"), std::string::npos);

  EXPECT_TRUE(upg->MakeUpgrade());
  // The log is appended to, so dropping the length of the first text leaves the second run. Its
  // columns exist by now, hence ORA-01430.
  const std::string second = HostLog("dm_2117_2118.log").substr(first.size());
  EXPECT_NE(second.find("ORA-01430"), std::string::npos) << second;
  // Sixteen characters of date and time plus the carriage return make the 17 compared here.
  EXPECT_EQ(second.substr(0, 17), "2025-06-02,10:15\r") << "date and time, then the statement";
}

TEST_F(UpgradeScriptsTest, AnyOtherFailureIsLoggedSkippedAndMakesTheUpgradeFail) {
  ComponentPtr<TdmUpg_2121_2122> upg(Create<TdmUpg_2121_2122>(nullptr));
  upg->SetSession(session.get());
  Exec("create table Doc_In_Corr_Dict (X NUMBER(1))");  // its index needs a column it lacks
  EXPECT_FALSE(upg->MakeUpgrade());
  EXPECT_TRUE(HasColumn("TANKHIST", "IDTANK")) << "the single script ran first";
  EXPECT_TRUE(HasColumn("Doc_Surowce_In_Corr_Dict", "ID")) << "the statements after the failure ran";
  EXPECT_EQ(Int("select MinVersion from TablesVer"), 122);
  EXPECT_NE(HostLog("dm_2121_2122.log").find("ORA-00904"), std::string::npos);
}

TEST_F(UpgradeScriptsTest, TheLatestUpgradeSeedsSettingsAndTheRightFirst) {
  auto g = Global();
  ASSERT_TRUE(g->CreateKey("\\WORKSTATIONS", "KASA1"));
  ASSERT_TRUE(g->WriteString("VOSKARIN", "ApiUrl", "https://api/"));
  Exec("insert into Uzytkownik (ID, NAZWISKO) values (1, 'Nowak')");
  ComponentPtr<TdmUpg_2125_2126> upg(Create<TdmUpg_2125_2126>(nullptr));
  upg->SetSession(session.get());
  EXPECT_FALSE(upg->MakeUpgrade()) << "tables this station lacks fail statements";
  EXPECT_EQ(g->ReadString("VOSKARIN", "ApiUrl", ""), "https://api/");
  EXPECT_EQ(g->ReadString("KeltoWebService\\MAILAPI", "MailApiURL", ""), "http://localhost:8080/mailApi");
  EXPECT_EQ(g->ReadString("TorbiskLoyalty", "AwardCardPrefix", ""), "A");
  auto local = CreateLocalRegAccess("KASA1");
  local->SetDBSession(session.get());
  EXPECT_TRUE(local->ReadBool("RESTService\\PaymentTerminal", "PaymentTerminalCancellationEnabled", false));
  EXPECT_TRUE(local->ValueExists("RESTService\\PaymentTerminal", "PaymentTerminalEnabled"));
  const OraValue v = FirstValue(*session, "select UPRAWNIENIA from Uzytkownik where ID = 1");
  // The user was inserted without rights, so the set is built from nothing; 0x40000 is bit 18 of
  // group 69.
  EXPECT_EQ(ReadRightsSet(std::get<std::vector<uint8_t>>(v.v))[69], 0x40000u);
  EXPECT_EQ(Int("select MinVersion from TablesVer"), 126);
}

TEST_F(UpgradeScriptsTest, TheTriggerScriptsSwitchBetweenTheTwoIdentifierRules) {
  ComponentPtr<TdmUpg_2125_2126> upg(Create<TdmUpg_2125_2126>(nullptr));
  upg->SetSession(session.get());
  upg->osOptimizeTriggers->Execute();
  // The key 10 set by hand tells the two rules apart. With the optimized triggers ID 0 becomes 1,
  // regardless of the 10; with the restored ones it becomes 11, one above the highest key.
  Exec("insert into PozTrSprz (ID) values (10)");
  Exec("insert into PozTrSprz (ID, NaglTrID) values (0, 1)");
  EXPECT_EQ(Int("select ID from PozTrSprz where NaglTrID = 1"), 1);
  upg->osRestoreTriggers->Execute();
  Exec("insert into PozTrSprz (ID, NaglTrID) values (0, 2)");
  EXPECT_EQ(Int("select ID from PozTrSprz where NaglTrID = 2"), 11);
}

}  // namespace
}  // namespace tarv::test
