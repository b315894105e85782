#pragma once
// The application globals: process-wide values that the host program would
// set and the shared units read (template folder, printer name, the host's
// settings views, the logged-in user, screen colours).
//
// Inside the plug-ins none of the object slots is ever assigned: they stay
// nullptr from load to unload, and every reader must cope with that. They are
// plain slots so that a host, or a test, can fill them; whoever fills a slot
// owns what it points to and empties it again.
//
// AppGlobalsInitialization (library load) gives every global the value it
// has inside the plug-ins and sets the library's thousands separator to a
// plain space; AppGlobalsFinalization (unload) empties the slots and texts.
//
// Thread use: written only at load and unload (and by test set-up); read
// without a lock.
#include <cstdint>
#include <string>

#include "common/RecTypes.h"
#include "common/Types_.h"

class TRegAccess;
class TRegAccessWrapper;

// The station program's progress service; printouts show a progress window
// only while ProgressService is set.
class IProgressService {
 public:
  virtual ~IProgressService() = default;
};

// Colours are 32-bit values of the class library's colour type: an RGB
// value, or a system colour (0xFF000000 | the system colour's index).
inline constexpr int32_t kClActiveCaption = static_cast<int32_t>(0xFF000002u);
inline constexpr int32_t kClCaptionText = static_cast<int32_t>(0xFF000009u);
inline constexpr int32_t kClInactiveCaption = static_cast<int32_t>(0xFF000003u);
inline constexpr int32_t kClInactiveCaptionText = static_cast<int32_t>(0xFF000013u);

// The name the default and the second printer entry get at load. The entries
// themselves live with the print entry (station code), which sets their names
// from this.
inline constexpr const char* kPrinterEntryName = "LPT1";
// The template folder as the plug-ins carry it.
inline constexpr const char* kPTDirAtLoad = "J:\\T-ARVWIN\\PT\\";

extern std::string PTDir;
extern std::string PTTempDir;
extern TRegAccessWrapper* GlobalReg;
extern TRegAccessWrapper* LocalReg;
// The host's view of its global settings, and a second settings view.
extern TRegAccess* AppGlobalRegAccess;
extern TRegAccess* AppRegAccess;
extern TTabelaUprawnien CurrentUserRights;
extern IProgressService* ProgressService;
extern TRecUzytkownikDesc CurrentUserDesc;
extern int32_t FrameActiveColor;
extern int32_t FrameActiveTextColor;
extern int32_t FrameInactiveColor;
extern int32_t FrameInactiveTextColor;
extern int32_t GridFontMode;
extern int32_t ScreenLayoutMode;

void AppGlobalsInitialization();
void AppGlobalsFinalization();
