#include "common/KeltPlugin.h"

#include "common/DebugUt.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"

TPlugin::TPlugin(TComponent* owner) : TDataModule(owner) {}

TPlugin::~TPlugin() = default;

int32_t TPlugin::Start() { AbstractError(); }

void TPlugin::SetParamCount(int32_t n) {
  ParamCount = std::max(n, 0);
  const auto size = static_cast<size_t>(ParamCount);
  ParamTypes.resize(size, 0);
  ParamNames.resize(size);
  Params.resize(size, nullptr);
}

void TPlugin::SetParamNameUtf8(int32_t index, std::string_view utf8) {
  if (!InRange(index, ParamNames.size())) return;
  ParamNames[static_cast<size_t>(index)].Assign(tarv::win::Utf8ToCp1250(utf8));
}

void TPlugin::DataModuleCreate() {}

void TPlugin::DataModuleDestroy() {}

namespace {

// Splits as a string list takes its text: CR LF, LF and CR each end a line, a
// break at the very end adds no empty line, empty lines in between are kept.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos).append(to);
  }
  return out.append(text, pos, std::string::npos);
}

}  // namespace

std::string RemoveItemsContaining(const std::string& separator, const std::string& list,
                                  const std::string& key) {
  const std::string sep = Trim(separator);
  std::string result;
  if (list.empty() || sep.empty()) return result;

  // An empty key is found nowhere, as a substring search of the class library
  // reports it, so it removes nothing.
  const std::string upperKey = AnsiUpperCase(key);
  for (const std::string& item : SplitLines(ReplaceAll(list, sep, "\n"))) {
    if (!upperKey.empty() && AnsiUpperCase(item).find(upperKey) != std::string::npos) continue;
    if (!result.empty()) result += sep;
    result += item;
  }
  return result;
}

void LogConnectString(const std::string& connectString) {
  try {
    WriteLogMode("KeltoGen_.log", RemoveItemsContaining(";", connectString, "Password"), 0, 21);
  } catch (...) {
    // The log is best effort: a run never fails for want of this line.
  }
}
