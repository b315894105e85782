/*
 * Holds the process-wide globals and the two routines that reset them. Loading gives each variable
 * its starting value and sets the thousands separator to a space. Unloading empties only the
 * object slots, the texts and the user record, so rights, colours and modes keep their last values
 * until the next load.
 */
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

namespace {
// The object slots: whoever filled one owns it, so they are only emptied.
void ForgetServices() {
  GlobalReg = nullptr;
  LocalReg = nullptr;
  AppGlobalRegAccess = nullptr;
  AppRegAccess = nullptr;
  ProgressService = nullptr;
}
}  // namespace

void AppGlobalsInitialization() {
  FormatSettings().ThousandSeparator = ' ';
  ForgetServices();
  // Static initialisation leaves PTDir empty, so the template folder is known only between this
  // call and finalization.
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
  ForgetServices();
  PTDir.clear();
  PTTempDir.clear();
  CurrentUserDesc = TRecUzytkownikDesc{};
}
