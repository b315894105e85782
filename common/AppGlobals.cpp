#include "common/AppGlobals.h"

#include "platform/vcl/SysUtils.h"

std::string PTDir;
std::string PTTempDir;
TRegAccessWrapper* GlobalReg = nullptr;
TRegAccessWrapper* LocalReg = nullptr;
TRegAccess* AppGlobalRegAccess = nullptr;
TRegAccess* AppRegAccess = nullptr;
TTabelaUprawnien CurrentUserRights{};
IProgressService* ProgressService = nullptr;
TRecUzytkownikDesc CurrentUserDesc;
int32_t FrameActiveColor = kClActiveCaption;
int32_t FrameActiveTextColor = kClCaptionText;
int32_t FrameInactiveColor = kClInactiveCaption;
int32_t FrameInactiveTextColor = kClInactiveCaptionText;
int32_t GridFontMode = 0;
int32_t ScreenLayoutMode = 1;

void AppGlobalsInitialization() {
  FormatSettings().ThousandSeparator = ' ';
  GlobalReg = nullptr;
  LocalReg = nullptr;
  AppGlobalRegAccess = nullptr;
  AppRegAccess = nullptr;
  ProgressService = nullptr;
  PTDir = kPTDirAtLoad;
  PTTempDir.clear();
  CurrentUserRights.fill(0);
  CurrentUserDesc = TRecUzytkownikDesc{};
  FrameActiveColor = kClActiveCaption;
  FrameActiveTextColor = kClCaptionText;
  FrameInactiveColor = kClInactiveCaption;
  FrameInactiveTextColor = kClInactiveCaptionText;
  GridFontMode = 0;
  ScreenLayoutMode = 1;
}

void AppGlobalsFinalization() {
  GlobalReg = nullptr;
  LocalReg = nullptr;
  AppGlobalRegAccess = nullptr;
  AppRegAccess = nullptr;
  ProgressService = nullptr;
  PTDir.clear();
  PTTempDir.clear();
  CurrentUserDesc = TRecUzytkownikDesc{};
}
