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
