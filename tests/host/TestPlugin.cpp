// A plug-in for the host tests, steered by environment variables:
//   TESTPLUGIN_RESULT   the code Start returns (default 0)
//   TESTPLUGIN_THROW    Start raises Exception with this message
//   TESTPLUGIN_CONNECT  a connect string Start logs, as the deliverables do,
//                       only when the host is the sync host SYNC.EXE
#include <cstdlib>
#include <string>

#include "common/KeltPlugin.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/ExePath.h"

namespace {

const char* Env(const char* name) { return std::getenv(name); }

class TTestPlugin : public TPlugin {
 public:
  using TPlugin::TPlugin;

  void AfterConstruction() override {
    TPlugin::AfterConstruction();
    SetParamCount(1);
    ParamTypes[0] = 0;
    SetParamNameUtf8(0, "Wtyczka testowa: zażółć gęślą jaźń");
  }

  int32_t Start() override {
    if (const char* cs = Env("TESTPLUGIN_CONNECT"); cs != nullptr && SameText(tarv::win::HostExeName(), "SYNC.EXE")) {
      LogConnectString(std::string("Session: ") + cs);
    }
    if (const char* msg = Env("TESTPLUGIN_THROW")) throw Exception(msg);
    const char* result = Env("TESTPLUGIN_RESULT");
    return static_cast<int32_t>(StrToIntDef(result != nullptr ? result : "", 0));
  }
};

}  // namespace

TARV_PLUGIN_EXPORTS(TTestPlugin)
