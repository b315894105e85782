/*
 * Checks a manager that looks up texts by key in the section loaded last and falls back to the
 * caller's default. A fake store stands behind it, supplying key=text lines and recording loads
 * and writes, so the tests can see when the manager turns to it. A found text comes back with its
 * line breaks restored and its mark removed; a missing one can be written to the store, depending
 * on two flags. The free functions also take a null manager and then leave the default alone.
 */
#include "common/LangManager.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <utility>

namespace {

// Texts by section, and what the manager loaded and wrote.
class FakeStore : public ILangStore {
 public:
  // Lines are appended without clearing Texts, so dropping the old section's texts is left to the
  // manager.
  void LoadSection(const std::string& Section, std::vector<std::string>& Texts) override {
    loads.push_back(Section);
    for (const std::string& line : sections[Section]) Texts.push_back(line);
  }
  void WriteText(const std::string& Section, const std::string& Key, const std::string& Text) override {
    if (failWrites) throw std::runtime_error("store is read-only");
    writes.push_back({Section, Key, Text});
  }

  struct Write {
    std::string section, key, text;
    bool operator==(const Write&) const = default;
  };
  std::map<std::string, std::vector<std::string>> sections;
  std::vector<std::string> loads;
  std::vector<Write> writes;
  bool failWrites = false;
};

class LangManagerTest : public ::testing::Test {
 protected:
  LangManagerTest() {
    auto owned = std::make_unique<FakeStore>();
    // The raw pointer is taken before the move and stays usable because the manager then owns the
    // store.
    store = owned.get();
    store->sections["RaportKasowy"] = {"Tytul=Raport kasowy<br>dzienny<NEW>", "Kasjer=Kasjer", "Puste=<New>"};
    store->sections["Zestawienie"] = {"Tytul=Zestawienie"};
    manager = std::make_unique<TLangManager>(std::move(owned));
  }

  FakeStore* store;
  std::unique_ptr<TLangManager> manager;
};

TEST(LangManagerAbsent, CallsWithoutAManagerKeepTheDefault) {
  ASSERT_EQ(LangManager, nullptr);
  SetLangSection(LangManager.get(), "RaportKasowy");
  std::string def = "Raport kasowy";
  EXPECT_EQ(GetLangText(LangManager.get(), "Tytul", def), "Raport kasowy");
  EXPECT_EQ(def, "Raport kasowy");
}

TEST_F(LangManagerTest, SectionIsLoadedOnlyWhenItChanges) {
  manager->SetLangSection("RaportKasowy");
  manager->SetLangSection("RaportKasowy");
  manager->SetLangSection("");
  EXPECT_EQ(store->loads, std::vector<std::string>{"RaportKasowy"});
  EXPECT_EQ(manager->Section(), "RaportKasowy");
  EXPECT_EQ(manager->Texts.size(), 3u);

  // A new section replaces the texts of the old one.
  SetLangSection(manager.get(), "Zestawienie");
  EXPECT_EQ(store->loads, (std::vector<std::string>{"RaportKasowy", "Zestawienie"}));
  EXPECT_EQ(manager->Texts, std::vector<std::string>{"Tytul=Zestawienie"});
}

TEST_F(LangManagerTest, ManagerWithoutStoreKeepsItsSection) {
  TLangManager bare(nullptr);
  bare.StoreMissingTexts = true;
  bare.SetLangSection("RaportKasowy");
  EXPECT_EQ(bare.Section(), "");
  std::string def = "Kasjer";
  EXPECT_EQ(bare.GetLangText("Kasjer", def), "Kasjer");
}

TEST_F(LangManagerTest, FoundTextHasLineBreaksAndNoMarkAndBecomesTheDefault) {
  manager->SetLangSection("RaportKasowy");
  std::string def = "Raport";
  // The key is matched in any letter case, br becomes CR LF, and the default is passed by
  // reference and receives the found text.
  EXPECT_EQ(GetLangText(manager.get(), "TYTUL", def), "Raport kasowy\r\ndzienny");
  EXPECT_EQ(def, "Raport kasowy\r\ndzienny");
  EXPECT_TRUE(store->writes.empty());
}

TEST_F(LangManagerTest, MissingTextIsStoredAsTheDefaultWhenAskedTo) {
  struct Case {
    bool store, mark;
    std::vector<FakeStore::Write> writes;
  };
  const Case cases[] = {
      {false, true, {}},
      {true, false, {{"RaportKasowy", "Razem", "Razem<BR>brutto"}, {"RaportKasowy", "Puste", "Puste"}}},
      {true, true, {{"RaportKasowy", "Razem", "<NEW>Razem<BR>brutto"}, {"RaportKasowy", "Puste", "<NEW>Puste"}}},
  };
  for (const Case& c : cases) {
    store->writes.clear();
    manager->StoreMissingTexts = c.store;
    manager->MarkMissingTexts = c.mark;
    // Only the first pass loads the section. The third still expects Razem to be written after the
    // second has stored it, so a stored text does not join the loaded ones.
    manager->SetLangSection("RaportKasowy");
    std::string def = "Razem\r\nbrutto";
    EXPECT_EQ(manager->GetLangText("Razem", def), "Razem\r\nbrutto");
    EXPECT_EQ(def, "Razem\r\nbrutto");
    // A text that is only a mark counts as missing.
    std::string puste = "Puste";
    EXPECT_EQ(manager->GetLangText("Puste", puste), "Puste");
    EXPECT_EQ(store->writes, c.writes) << c.store << c.mark;
  }
}

TEST_F(LangManagerTest, StoredTextKeepsLineBreaksAsBrAndDropsOtherControls) {
  manager->StoreMissingTexts = true;
  struct Case {
    const char* text;
    const char* stored;
  };
  // Pairs are taken from left to right in either order: LF CR LF CR is two breaks, not one CR LF
  // between two strays. A control left without a partner is dropped, as the second LF after CR LF
  // shows.
  const Case cases[] = {
      {"a\r\nb", "a<BR>b"},
      {"a\n\rb", "a<BR>b"},
      {"a\r\n\r\nb", "a<BR><BR>b"},
      {"a\n\r\n\rb", "a<BR><BR>b"},
      {"a\nb\rc", "abc"},
      {"a\r\n\nb", "a<BR>b"},
  };
  for (const Case& c : cases) {
    store->writes.clear();
    manager->PutLangText("S", "K", c.text);
    ASSERT_EQ(store->writes.size(), 1u);
    EXPECT_EQ(store->writes[0].text, c.stored) << c.text;
  }
}

TEST_F(LangManagerTest, StoreFailureStillGivesTheDefault) {
  manager->StoreMissingTexts = true;
  // Writes now throw, and the manager has to swallow that itself, since a failed write must not
  // cost the caller the text.
  store->failWrites = true;
  manager->SetLangSection("RaportKasowy");
  std::string def = "Razem";
  EXPECT_EQ(manager->GetLangText("Razem", def), "Razem");
  EXPECT_NO_THROW(manager->PutLangText("S", "K", "x"));
}

}  // namespace
