/*
 * Checks a list filter and the plugin base class. The filter runs over a table of lists, where an
 * item goes when it holds the key in any letter case. The plugin tests open protected members
 * through a subclass and follow the parameter description, whose types, names and pointers are
 * sized together by one count. The last part drives the exported pair of functions, which share
 * one variable: the first call creates the object, later calls return it, and the free call clears
 * the variable before destroying it.
 */
#include "common/KeltPlugin.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"

namespace {

// ------------------------------------------------------ RemoveItemsContaining

struct RemoveCase {
  // Shown when a case fails and also turned into the test's name below, so it has to stay
  // different from the others even after its blanks become underscores.
  const char* what;
  std::string separator, list, key, expected;
};

class RemoveItemsContainingTest : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveItemsContainingTest, KeepsEveryOtherItemInOrder) {
  const RemoveCase& c = GetParam();
  EXPECT_EQ(RemoveItemsContaining(c.separator, c.list, c.key), c.expected) << c.what;
}

// The separator is trimmed first, so two blanks leave nothing to split by and the result is empty.
// Line breaks separate items as well: a CR LF pair, a lone LF and a lone CR each end one item,
// which turns that case into a;b;c;d;e. A separator is added only once the result holds text, so
// ;a;b loses its leading empty item while a;;b keeps the middle one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveItemsContainingTest,
    ::testing::Values(
        RemoveCase{"password item dropped", ";", "User ID=kasa;Password=tajne;Data Source=STACJA", "Password",
                   "User ID=kasa;Data Source=STACJA"},
        RemoveCase{"key in capitals", ";", "User ID=kasa;PASSWORD=tajne;Data Source=STACJA", "Password",
                   "User ID=kasa;Data Source=STACJA"},
        RemoveCase{"key in small letters", ";", "User ID=kasa;password=tajne;Data Source=STACJA", "Password",
                   "User ID=kasa;Data Source=STACJA"},
        RemoveCase{"key in mixed case", ";", "User ID=kasa;pAsSwOrD=tajne;Data Source=STACJA", "Password",
                   "User ID=kasa;Data Source=STACJA"},
        RemoveCase{"any item holding the word goes", ";", "User ID=mypassword;Server=x", "Password", "Server=x"},
        RemoveCase{"prefix of the first item goes with it", ";",
                   "Session: Password=tajne;User ID=kasa;Data Source=STACJA", "Password",
                   "User ID=kasa;Data Source=STACJA"},
        RemoveCase{"Polish letters compared in any case", ";", "zażółć=1;inne=2", "ŻÓŁĆ", "inne=2"},
        RemoveCase{"empty list", ";", "", "Password", ""},
        RemoveCase{"separator of blanks only", "  ", "a;b", "Password", ""},
        RemoveCase{"empty separator", "", "a;b", "Password", ""},
        RemoveCase{"separator trimmed before use", " ; ", "a;b;Password=x;c", "Password", "a;b;c"},
        RemoveCase{"trailing separator lost", ";", "a;b;", "Password", "a;b"},
        RemoveCase{"empty middle items kept", ";", "a;;b", "Password", "a;;b"},
        RemoveCase{"line breaks split too", ";", "a\r\nb\nc\rd;e", "Password", "a;b;c;d;e"},
        RemoveCase{"no separator before a first empty item", ";", ";a;b", "Password", "a;b"},
        RemoveCase{"longer separator", "||", "a||Password=x||b", "Password", "a||b"},
        RemoveCase{"every item removed", ";", "Password=a;password=b", "Password", ""},
        RemoveCase{"empty key is found nowhere", ";", "a;b", "", "a;b"}),
    [](const ::testing::TestParamInfo<RemoveCase>& param) {
      std::string name = param.param.what;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// ---------------------------------------------------------------- accessors

class TTestPlugin : public TPlugin {
 public:
  using TPlugin::TPlugin;
  int32_t Start() override { return 0; }

  // Open the protected parts to the tests.
  using TPlugin::SetParamCount;
  using TPlugin::SetParamNameUtf8;
  // Returns a reference to the plugin's own vector, so the tests can set a type by assigning to an
  // element.
  std::vector<int32_t>& Types() { return ParamTypes; }
};

TEST(TPluginTest, SetParamCountSizesTheDescriptionWithEmptyElements) {
  auto p = CreateOwnerless<TTestPlugin>();
  EXPECT_EQ(p->GetParamCount(), 0);
  EXPECT_EQ(p->KeltoPluginVersion(), 1);

  p->SetParamCount(1);
  EXPECT_EQ(p->GetParamCount(), 1);
  EXPECT_EQ(p->GetParamType(0), 0);
  EXPECT_TRUE(p->GetParamName(0).empty());
  EXPECT_EQ(p->GetParam(0), nullptr);

  // Growing keeps what is there and adds empty elements.
  int value = 5;
  p->Types()[0] = 7;
  p->SetParamNameUtf8(0, "opis");
  p->SetParam(0, &value);
  p->SetParamCount(3);
  EXPECT_EQ(p->GetParamCount(), 3);
  EXPECT_EQ(p->GetParamType(0), 7);
  EXPECT_EQ(p->GetParamName(0).str(), "opis");
  EXPECT_EQ(p->GetParam(0), &value);
  for (int32_t i = 1; i < 3; ++i) {
    EXPECT_EQ(p->GetParamType(i), 0);
    EXPECT_TRUE(p->GetParamName(i).empty());
    EXPECT_EQ(p->GetParam(i), nullptr);
  }

  p->SetParamCount(0);
  EXPECT_EQ(p->GetParamCount(), 0);
  EXPECT_EQ(p->GetParam(0), nullptr);
}

TEST(TPluginTest, IndexesOutsideTheDescriptionReadEmptyAndWriteNothing) {
  auto p = CreateOwnerless<TTestPlugin>();
  p->SetParamCount(1);
  int value = 1;
  // With one parameter only index 0 is valid, so these are one below, the first one past the end
  // and one far beyond.
  for (int32_t index : {-1, 1, 1000}) {
    p->SetParam(index, &value);
    p->SetParamNameUtf8(index, "x");
    EXPECT_EQ(p->GetParam(index), nullptr) << index;
    EXPECT_EQ(p->GetParamType(index), 0) << index;
    EXPECT_TRUE(p->GetParamName(index).empty()) << index;
  }
  // The refused writes must not have landed in the one element that exists.
  EXPECT_EQ(p->GetParam(0), nullptr);
  EXPECT_TRUE(p->GetParamName(0).empty());
}

TEST(TPluginTest, ParamNameIsCodePage1250CutAt255BytesAndReturnedAsACopy) {
  auto p = CreateOwnerless<TTestPlugin>();
  p->SetParamCount(2);
  const std::string polish = "Zażółć gęślą jaźń";
  p->SetParamNameUtf8(0, polish);
  ShortString name = p->GetParamName(0);
  // Each of the 17 characters takes one byte in this code page, against 26 bytes for the whole
  // text in UTF-8.
  EXPECT_EQ(name.str(), tarv::win::Utf8ToCp1250(polish));
  EXPECT_EQ(tarv::win::Cp1250ToUtf8(name.str()), polish);

  name.Assign("changed");
  EXPECT_EQ(tarv::win::Cp1250ToUtf8(p->GetParamName(0).str()), polish);

  // 300 two-byte UTF-8 letters are 300 bytes in code page 1250.
  std::string longName;
  // This makes 600 bytes of UTF-8. The cut has to come after the conversion: cutting the UTF-8
  // text at 255 bytes would leave 127 whole letters, not 255.
  for (int i = 0; i < 300; ++i) longName += "ą";
  p->SetParamNameUtf8(1, longName);
  EXPECT_EQ(p->GetParamName(1).Length, 255);
  EXPECT_EQ(p->GetParamName(1).str(), std::string(255, '\xB9'));
}

TEST(TPluginTest, StartOfTheBaseClassIsAbstract) {
  auto p = CreateOwnerless<TPlugin>();
  EXPECT_THROW(p->Start(), EAbstractError);
}

// ------------------------------------------------------------ export pair

class TLifetimePlugin : public TPlugin {
 public:
  explicit TLifetimePlugin(TComponent* owner) : TPlugin(owner) { ++alive; }
  ~TLifetimePlugin() override { --alive; }
  // The parameter count set here is how the test below sees that the exported function ran this
  // step.
  void AfterConstruction() override {
    TPlugin::AfterConstruction();
    SetParamCount(1);
  }
  int32_t Start() override { return 0; }

  static inline int alive = 0;
  // What the library variable held while the object was being freed.
  static inline TPlugin* heldDuringDestroy = nullptr;

 protected:
  // Asks for the current plugin from inside destruction, the moment that shows whether the
  // variable was cleared before the object was freed.
  void DataModuleDestroy() override { heldDuringDestroy = PluginInstance<TLifetimePlugin>::Current(); }
};

}  // namespace

TARV_PLUGIN_EXPORTS(TLifetimePlugin)

namespace {

TEST(PluginExportsTest, OneObjectUntilFreedThenANewOne) {
  KeltoRegisterPluginFree();  // nothing to free: must do nothing
  ASSERT_EQ(TLifetimePlugin::alive, 0);

  TPlugin* first = KeltoRegisterPlugin();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(KeltoRegisterPlugin(), first);
  EXPECT_EQ(TLifetimePlugin::alive, 1);
  EXPECT_EQ(first->Owner(), nullptr);
  EXPECT_EQ(first->GetParamCount(), 1);  // the after-construction step ran

  // Set to a non-null value first, so that the null found later proves that the destroy step ran
  // and did not merely leave the initial value.
  TLifetimePlugin::heldDuringDestroy = first;
  KeltoRegisterPluginFree();
  EXPECT_EQ(TLifetimePlugin::alive, 0);
  EXPECT_EQ(TLifetimePlugin::heldDuringDestroy, nullptr) << "variable must be cleared before the object is freed";
  KeltoRegisterPluginFree();  // second Free: nothing left
  EXPECT_EQ(TLifetimePlugin::alive, 0);

  // The new address is not compared with the old one, because the allocator may hand out the same
  // memory again. The count shows that a new object exists.
  TPlugin* second = KeltoRegisterPlugin();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(TLifetimePlugin::alive, 1);
  EXPECT_EQ(KeltoRegisterPlugin(), second);
  KeltoRegisterPluginFree();
  EXPECT_EQ(TLifetimePlugin::alive, 0);
}

}  // namespace
