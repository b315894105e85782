#include "common/RecTypes.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace {

// Texts are interned: a record written again and again with the same texts
// does not grow the pool. Handle n is texts[n - 1].
struct TextPool {
  std::mutex mu;
  std::deque<std::string> texts;
  std::unordered_map<std::string_view, uint32_t> handles;
};

TextPool& Pool() {
  static TextPool pool;
  return pool;
}

}  // namespace

std::string TRecText::Get() const {
  if (handle_ == 0) return {};
  TextPool& pool = Pool();
  std::lock_guard lock(pool.mu);
  return handle_ <= pool.texts.size() ? pool.texts[handle_ - 1] : std::string();
}

void TRecText::Set(std::string_view text) {
  if (text.empty()) {
    handle_ = 0;
    return;
  }
  TextPool& pool = Pool();
  std::lock_guard lock(pool.mu);
  if (auto it = pool.handles.find(text); it != pool.handles.end()) {
    handle_ = it->second;
    return;
  }
  // A deque never moves its elements, so the views in the map stay valid.
  const std::string& stored = pool.texts.emplace_back(text);
  handle_ = static_cast<uint32_t>(pool.texts.size());
  pool.handles.emplace(stored, handle_);
}
