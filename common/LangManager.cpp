/*
 * Looks up translated texts in the lines loaded for one section and falls back on the caller's
 * default. SetLangSection fills the list from the store and GetLangText searches it; a missing
 * text goes on to PutLangText, which writes it to the store only when that is switched on.
 */
#include "common/LangManager.h"

#include <utility>

#include "platform/vcl/SysUtils.h"

std::unique_ptr<TLangManager> LangManager;

namespace {

// The value of the first "Name=Value" line whose name is Key (any case).
std::string ValueOf(const std::vector<std::string>& texts, const std::string& key) {
  for (const std::string& line : texts) {
    const size_t eq = line.find('=');
    // Lines without '=' are passed over; any later '=' stays in the value.
    if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), key)) return line.substr(eq + 1);
  }
  return {};
}

}  // namespace

TLangManager::TLangManager(std::unique_ptr<ILangStore> store) : store_(std::move(store)) {}

void TLangManager::SetLangSection(const std::string& Section) {
  if (Section.empty() || Section == section_ || !store_) return;
  section_ = Section;
  Texts.clear();
  store_->LoadSection(Section, Texts);
}

std::string TLangManager::GetLangText(const std::string& Key, std::string& Default) {
  try {
    std::string text = ValueOf(Texts, Key);
    text = ReplaceAll(text, "<BR>", "\r\n", true);
    // This can leave nothing: a stored "<NEW>" alone counts as missing.
    text = ReplaceAll(text, "<NEW>", "", true);
    if (!text.empty()) {
      Default = text;
      return text;
    }
    PutLangText(section_, Key, MarkMissingTexts ? "<NEW>" + Default : Default);
    return Default;
  } catch (...) {
    return Default;
  }
}

void TLangManager::PutLangText(const std::string& Section, const std::string& Key, const std::string& Text) {
  if (!StoreMissingTexts) return;
  try {
    // CR LF is replaced before LF CR: the other way round, "\r\n\r\n" would become "\r<BR>\n" and
    // lose a break.
    std::string s = ReplaceAll(Text, "\r\n\r\n", "<BR><BR>");
    s = ReplaceAll(s, "\n\r\n\r", "<BR><BR>");
    s = ReplaceAll(s, "\r\n", "<BR>");
    s = ReplaceAll(s, "\n\r", "<BR>");
    std::erase(s, '\r');
    std::erase(s, '\n');
    if (store_) store_->WriteText(Section, Key, s);
  } catch (...) {
  }
}

void SetLangSection(TLangManager* manager, const std::string& Section) {
  if (manager != nullptr) manager->SetLangSection(Section);
}

std::string GetLangText(TLangManager* manager, const std::string& Key, std::string& Default) {
  if (manager == nullptr) return Default;
  return manager->GetLangText(Key, Default);
}

void LangManagerInitialization() { LangManager.reset(); }

void LangManagerFinalization() { LangManager.reset(); }
