/*
 * Keeps row identifiers in a flat list under upper-cased paths. GetID, AddID and DelID share one
 * scan from the front, and an identifier of 0 or less counts as not yet known.
 */
#include "common/RegAccessCache.h"

#include "platform/vcl/SysUtils.h"

int TCacheRejestrID::IndexOf(const std::string& sPath) const {
  const std::string key = AnsiUpperCase(sPath);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].first == key) return static_cast<int>(i);
  return -1;
}

int32_t TCacheRejestrID::GetID(const std::string& sPath) const {
  try {
    const int i = IndexOf(sPath);
    return i < 0 ? 0 : entries_[i].second;
  } catch (...) {
    return 0;
  }
}

void TCacheRejestrID::AddID(const std::string& sPath, int32_t aID) {
  const int i = IndexOf(sPath);
  // A key already present is updated in place, not added again, so keys stay unique and DelID
  // needs to remove only one entry.
  if (i < 0) {
    entries_.emplace_back(AnsiUpperCase(sPath), aID);
  } else if (entries_[i].second <= 0) {
    entries_[i].second = aID;
  }
}

void TCacheRejestrID::DelID(const std::string& sPath) {
  const int i = IndexOf(sPath);
  if (i >= 0) Delete(i);
}

void TCacheRejestrID::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  entries_.erase(entries_.begin() + Index);
}

void TCacheRejestrID::DelWithPrefix(std::string_view prefix, std::string_view next) {
  const std::string upper = AnsiUpperCase(prefix);
  std::erase_if(entries_, [&](const auto& e) {
    const std::string& key = e.first;
    // With prefix "A.B" and next ".", "A.B.C" goes while "A.BC" and "A.B" stay. The strict size
    // test also keeps the index of the following character inside the key.
    return key.size() > upper.size() && key.compare(0, upper.size(), upper) == 0 &&
           next.find(key[upper.size()]) != std::string_view::npos;
  });
}
