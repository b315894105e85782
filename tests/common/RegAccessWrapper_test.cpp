/*
 * Checks that a wrapper owning a registry view passes string reads and writes on to it, and that a
 * missing wrapper or view gives false. GlobalWrapper sets the session while it still holds the
 * view, since the move into the wrapper leaves its own pointer empty.
 */
#include "common/RegAccessWrapper.h"

#include <gtest/gtest.h>

#include "common/RegAccess.h"
#include "tests/common/RegistryTestDb.h"

namespace {

class RegAccessWrapperTest : public tarv::test::RegistryDbTest {
 protected:
  std::unique_ptr<TRegAccessWrapper> GlobalWrapper() {
    auto view = CreateGlobalRegAccess();
    view->SetDBSession(session.get());
    return std::make_unique<TRegAccessWrapper>(std::move(view));
  }
};

TEST_F(RegAccessWrapperTest, NoWrapperOrNoViewFailsAndLeavesTheValue) {
  std::string value = "kept";
  // The free function takes a null wrapper. In both failing cases here the value keeps its text,
  // unlike a missing value in a working view, which empties it.
  EXPECT_FALSE(ReadRegString(nullptr, "SAP", "NrStacji", false, value));
  EXPECT_EQ(value, "kept");

  TRegAccessWrapper empty(nullptr);
  EXPECT_FALSE(ReadRegString(&empty, "SAP", "NrStacji", false, value));
  EXPECT_EQ(value, "kept");
  EXPECT_FALSE(empty.WriteRegString("SAP", "NrStacji", "12"));
  EXPECT_FALSE(empty.AddRegString("SAP", "NrStacji", "12"));
}

TEST_F(RegAccessWrapperTest, WrittenStringsReadBack) {
  auto wrapper = GlobalWrapper();
  // The key path is created on the way.
  ASSERT_TRUE(wrapper->WriteRegString("FlotaPSK", "verGrProd", "v12a"));
  ASSERT_TRUE(wrapper->AddRegString("SAP\\Terminal", "SAPDir", "c:\\sap\\"));

  std::string value;
  EXPECT_TRUE(ReadRegString(wrapper.get(), "FlotaPSK", "verGrProd", false, value));
  EXPECT_EQ(value, "v12a");
  // The true argument asks for upper case in the result only; the row still holds v12a.
  EXPECT_TRUE(wrapper->ReadRegString("FlotaPSK", "verGrProd", true, value));
  EXPECT_EQ(value, "V12A");
  EXPECT_TRUE(wrapper->ReadRegString("SAP\\Terminal", "SAPDir", false, value));
  EXPECT_EQ(value, "c:\\sap\\");
  EXPECT_EQ(Text("SELECT DATAS FROM Rejestr WHERE NAME = 'verGrProd'"), "v12a");
}

TEST_F(RegAccessWrapperTest, MissingValueReadsEmptyAndFails) {
  auto wrapper = GlobalWrapper();
  std::string value = "old";
  EXPECT_FALSE(wrapper->ReadRegString("FlotaPSK", "verProdGr", false, value));
  EXPECT_EQ(value, "");
}

}  // namespace
