/*
 * Turns a printer expression into control bytes with the help of a dictionary block. Translate
 * splits the expression into items and sends each to ExpandCode when it carries parameters,
 * otherwise to LookupCode; both find the value by its upper-cased name. Byte 255 in a value marks
 * where parameters go. Errors pass through Fail, which calls the dictionary's DictError; if that
 * returns, the work goes on after the failed item.
 */
#include "station/print/PrnDrvDict.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/vcl/SysUtils.h"

// Holds the code of the latest failure; no function here sets it back to 0, so it says nothing
// about a later success.
int32_t DictErrorCode = 0;

namespace {

constexpr size_t kMaxExpression = 255;
constexpr char kEntryStart = '\xFE';
constexpr uint8_t kMarker = 255;

// Stores the code first, so DictError can already read it.
void Fail(TPrnDrvDict* dict, int32_t code) {
  DictErrorCode = code;
  dict->DictError();
}

// The value of the entry named name: the block is walked entry by entry, so
// a name inside a longer one, a byte 254 inside a value or the position of
// the entry never hide it. A damaged tail ends the walk.
std::optional<std::string_view> FindEntry(const TPrnDrvDict& dict, const std::string& name) {
  // Callers check Data for null before coming here. The returned view points into this block and
  // is valid only while Data stays unchanged.
  std::string_view block(*dict.Data);
  // DataSize is the last index, not the length: 9 admits 10 bytes. Adding in size_t keeps the sum
  // from wrapping.
  block = block.substr(0, std::min<size_t>(block.size(), size_t{dict.DataSize} + 1));
  size_t pos = 0;
  // An entry is 254, the name, a zero, a length byte and the value. For 254 'B' 0 2 27 69 the zero
  // is at 2, the length at 3, the value at 4 and 5, and the next entry starts at 6.
  while (pos < block.size() && block[pos] == kEntryStart) {
    size_t nameEnd = block.find('\0', pos + 1);
    if (nameEnd == std::string_view::npos || nameEnd + 1 >= block.size()) break;
    size_t length = static_cast<uint8_t>(block[nameEnd + 1]);
    size_t valueStart = nameEnd + 2;
    if (valueStart + length > block.size()) break;
    if (block.substr(pos + 1, nameEnd - pos - 1) == name) return block.substr(valueStart, length);
    pos = valueStart + length;
  }
  return std::nullopt;
}

struct Marker {
  bool list = false;
  size_t count = 0;
};

// The markers of a value in order; a marker cut off by the value's end
// counts as none.
std::vector<Marker> MarkersOf(std::string_view value) {
  std::vector<Marker> markers;
  // 255 n asks for exactly n parameters, 255 255 n for a list of at most n. The count bytes are
  // skipped, so a count is never read as a new marker.
  for (size_t i = 0; i < value.size(); ++i) {
    if (static_cast<uint8_t>(value[i]) != kMarker || i + 1 >= value.size()) continue;
    if (static_cast<uint8_t>(value[i + 1]) == kMarker) {
      if (i + 2 >= value.size()) break;
      markers.push_back({true, static_cast<uint8_t>(value[i + 2])});
      i += 2;
    } else {
      markers.push_back({false, static_cast<uint8_t>(value[i + 1])});
      i += 1;
    }
  }
  return markers;
}

void SetUsage(TPrnDrvDict* dict, std::string_view value) {
  std::string hint;
  // A marker for one parameter followed by a list of up to 4 gives "nn,n1~n4."; the last comma
  // becomes the full stop.
  for (const Marker& m : MarkersOf(value)) {
    if (m.list)
      hint += "n1~n" + std::to_string(m.count) + ",";
    else if (m.count != 1)
      hint += "n1-n" + std::to_string(m.count) + ",";
    else
      hint += "nn,";
  }
  if (!hint.empty()) hint.back() = '.';
  dict->Usage = hint;
}

std::string UpperName(const std::string& name) { return UpperCase(name); }

// Params split into the texts of single parameters; hexadecimal pairs
// without their "$". A "$" or an empty text after the last comma is none.
std::vector<std::string> SplitParams(const std::string& params, bool& hex) {
  // The first character decides for all parameters: "$1B,45" and "$1B,$45" both give the
  // hexadecimal texts 1B and 45.
  hex = !params.empty() && params[0] == '$';
  std::string_view rest(params);
  if (hex) rest.remove_prefix(1);
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t comma = rest.find(',', start);
    std::string_view part =
        rest.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (hex && !part.empty() && part[0] == '$') part.remove_prefix(1);
    bool last = comma == std::string_view::npos;
    // Only an empty text at the end is dropped: "5," gives one parameter, but "1,,2" gives three,
    // and FormatParam rejects the empty one.
    if (!(last && part.empty())) out.emplace_back(part);
    if (last) break;
    start = comma + 1;
  }
  return out;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One parameter as the bytes that go into the output; false when invalid.
bool FormatParam(const std::string& param, bool hex, bool textParams, std::string& out) {
  unsigned value = 0;
  if (hex) {
    if (param.size() != 2) return false;
    int hi = HexDigitValue(param[0]);
    int lo = HexDigitValue(param[1]);
    if (hi < 0 || lo < 0) return false;
    value = static_cast<unsigned>(hi * 16 + lo);
    // With textParams the number is sent as decimal digits: 1B adds the two characters "27",
    // otherwise the single byte 27.
    if (textParams) {
      out += std::to_string(value);
      return true;
    }
  } else {
    if (textParams) {
      // Digits are copied as written, with leading zeros and without an upper limit.
      if (!AllDigits(param)) return false;
      out += param;
      return true;
    }
    // At most three digits, so stoul cannot overflow and only the limit of 255 remains to be
    // checked.
    if (!AllDigits(param) || param.size() > 3) return false;
    value = static_cast<unsigned>(std::stoul(param));
    if (value > 255) return false;
  }
  out += static_cast<char>(value);
  return true;
}

void Cut(std::string& out) {
  if (out.size() > kMaxExpression) out.resize(kMaxExpression);
}

}  // namespace

void LookupCode(TPrnDrvDict* Dict, const std::string& Name, std::string& Out) {
  Out.clear();
  if (Dict->Data == nullptr) return Fail(Dict, kDictNoDictionary);
  std::optional<std::string_view> value = FindEntry(*Dict, UpperName(Name));
  if (!value) return Fail(Dict, kDictNameNotFound);
  if (value->size() > 1 && value->find(static_cast<char>(kMarker), 1) != std::string_view::npos) {
    // Usage is filled before Fail, so DictError finds the hint ready.
    SetUsage(Dict, *value);
    return Fail(Dict, kDictParamsMissing);
  }
  Out = *value;
}

void ExpandCode(TPrnDrvDict* Dict, const std::string& Name, const std::string& Params, std::string& Out) {
  Out.clear();
  if (Dict->Data == nullptr) return Fail(Dict, kDictNoDictionary);
  std::optional<std::string_view> found = FindEntry(*Dict, UpperName(Name));
  if (!found) return Fail(Dict, kDictNameNotFound);
  std::string_view value = *found;
  if (value.find(static_cast<char>(kMarker)) == std::string_view::npos) return Fail(Dict, kDictNoParamsExpected);
  auto wrongCount = [&] {
    SetUsage(Dict, value);
    Fail(Dict, kDictWrongParamCount);
  };
  auto invalid = [&] {
    SetUsage(Dict, value);
    Fail(Dict, kDictInvalidParam);
  };
  // A list may be empty, but it has to be asked for with "$", which SplitParams turns into no
  // parameters.
  if (Params.empty()) return wrongCount();

  bool hex = false;
  std::vector<std::string> params = SplitParams(Params, hex);
  size_t next = 0;
  bool sawList = false;
  size_t i = 0;
  while (i < value.size()) {
    auto byte = static_cast<uint8_t>(value[i]);
    // A 255 in the last position has no count after it and is copied as an ordinary byte.
    if (byte != kMarker || i + 1 >= value.size()) {
      Out += value[i++];
      continue;
    }
    size_t remaining = params.size() - next;
    size_t take = 0;
    if (static_cast<uint8_t>(value[i + 1]) == kMarker) {
      if (i + 2 >= value.size()) break;
      size_t n = static_cast<uint8_t>(value[i + 2]);
      if (remaining > n) return wrongCount();
      // A list takes everything left, so a later marker that needs parameters fails. Example: with
      // 27 255 2 255 255 3 and "1,2,3,4" the first marker takes 1 and 2, the list 3 and 4; six
      // parameters would leave 4 for a list of 3, a wrong count.
      take = remaining;
      sawList = true;
      i += 3;
    } else {
      size_t n = static_cast<uint8_t>(value[i + 1]);
      if (remaining < n) return wrongCount();
      take = n;
      i += 2;
    }
    for (size_t k = 0; k < take; ++k)
      if (!FormatParam(params[next++], hex, Dict->TextParams, Out)) return invalid();
  }
  // A list has already used up the rest, so surplus parameters can occur only without one.
  if (!sawList && next != params.size()) return wrongCount();
  Cut(Out);
}

void Translate(TPrnDrvDict* Dict, const std::string& Expr, std::string& Out) {
  Out.clear();
  // The cut comes before the split, so a long expression can lose part of its last item.
  std::string expr = Expr.substr(0, kMaxExpression);
  std::vector<std::string> items;
  size_t start = 0;
  // The blanks belong to the separator: "A + B - 1,2" gives "A" and "B - 1,2", while "A+B" stays
  // one name. An empty expression still gives one empty item, which is looked up.
  for (size_t sep; (sep = expr.find(" + ", start)) != std::string::npos; start = sep + 3)
    items.push_back(expr.substr(start, sep - start));
  items.push_back(expr.substr(start));
  for (const std::string& item : items) {
    std::string part;
    // The first " - " divides name from parameters; a later one stays in the parameter text.
    size_t dash = item.find(" - ");
    if (dash != std::string::npos)
      ExpandCode(Dict, item.substr(0, dash), item.substr(dash + 3), part);
    else
      LookupCode(Dict, item, part);
    Out += part;
  }
  // Each part may have up to 255 bytes, so the joined result needs its own cut.
  Cut(Out);
}
