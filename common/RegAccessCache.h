#pragma once
// The path cache of a registry table module: which row identifier a lookup
// found, so that the next lookup of the same key or value reads the row by
// its identifier instead of joining one alias per path segment.
//
// Keys compare without regard to letter case. The cache is a plain list in
// the order entries were added (it stays small: one entry per distinct
// lookup a view makes).
//
// Thread use: none; the owning view's lock guards it.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TCacheRejestrID {
 public:
  // The identifier stored for sPath; 0 when there is none.
  int32_t GetID(const std::string& sPath) const;
  // Stores aID under sPath unless the key already holds an identifier above 0.
  void AddID(const std::string& sPath, int32_t aID);
  // Removes the entry of sPath when present.
  void DelID(const std::string& sPath);
  // Removes the entry at Index (0-based); an index out of range does nothing.
  void Delete(int Index);
  // Removes every entry whose key is prefix followed by one of the
  // characters in next and anything after it.
  void DelWithPrefix(std::string_view prefix, std::string_view next);

  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string& Key(int Index) const { return entries_.at(Index).first; }

 private:
  int IndexOf(const std::string& sPath) const;

  // Keys kept upper-cased, so a lookup is one plain comparison.
  std::vector<std::pair<std::string, int32_t>> entries_;
};
