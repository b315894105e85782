#pragma once
// Translated texts of the station screens and printouts. The station program
// creates the manager with its text store and sets LangManager; the
// plug-ins never do, so there LangManager stays empty and every caller gets
// its own default text back (use the free functions, which accept no
// manager).
//
// Texts are "Name=Value" lines of one section at a time. "<BR>" in a stored
// text is a line break; "<NEW>" marks a text the program stored itself
// because it was missing, for a translator to find.
//
// Thread use: none of this locks; the station program uses it from its main
// thread.
#include <memory>
#include <string>
#include <vector>

// Where the texts are kept (outside this system).
class ILangStore {
 public:
  virtual ~ILangStore() = default;
  // Appends every "Name=Value" text of Section to Texts.
  virtual void LoadSection(const std::string& Section, std::vector<std::string>& Texts) = 0;
  // Stores Text under Section and Key.
  virtual void WriteText(const std::string& Section, const std::string& Key, const std::string& Text) = 0;
};

class TLangManager {
 public:
  explicit TLangManager(std::unique_ptr<ILangStore> store);
  TLangManager(const TLangManager&) = delete;
  TLangManager& operator=(const TLangManager&) = delete;

  // Loads Section's texts unless Section is empty or already current, or
  // there is no store.
  void SetLangSection(const std::string& Section);
  // The text under Key with "<BR>" as CR LF and "<NEW>" removed (any case);
  // a non-empty one is also copied into Default. Otherwise Default, which is
  // then stored for the current section as the missing text (marked
  // "<NEW>" when MarkMissingTexts). Any error gives Default.
  std::string GetLangText(const std::string& Key, std::string& Default);
  // Only with StoreMissingTexts: stores Text with its line breaks as "<BR>"
  // (other CR and LF dropped). Errors are swallowed.
  void PutLangText(const std::string& Section, const std::string& Key, const std::string& Text);

  const std::string& Section() const { return section_; }

  // The current section's "Name=Value" texts.
  std::vector<std::string> Texts;
  bool StoreMissingTexts = false;
  bool MarkMissingTexts = false;
  // The language the station program chose ("PL", "EN", ...); empty until
  // it chooses one. The sales screens switch fonts only for a language
  // other than "PL".
  std::string Language;

 private:
  std::unique_ptr<ILangStore> store_;
  std::string section_;
};

// The station program's manager; empty inside the plug-ins. Freed at unload.
extern std::unique_ptr<TLangManager> LangManager;

// The same calls on a manager that may be absent: without one, SetLangSection
// does nothing and GetLangText returns Default unchanged.
void SetLangSection(TLangManager* manager, const std::string& Section);
std::string GetLangText(TLangManager* manager, const std::string& Key, std::string& Default);

void LangManagerInitialization();
void LangManagerFinalization();
