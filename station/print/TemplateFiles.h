#pragma once
// Where printout templates are read from. The template folder is PTDir of
// the application globals; while PTDir holds a Windows folder (as it does
// from load inside the plug-ins) the folder is the installation setting
// "TemplateDir" instead, by default /var/lib/tarv/pt/. Template names are
// matched without regard to ASCII letter case: the station's template files
// were named on a file system that ignores case.
// Thread use: re-entrant; reads PTDir, which only load and tests write.
#include <string>

inline constexpr const char* kDefaultTemplateDir = "/var/lib/tarv/pt/";

// The folder, with a trailing '/'.
std::string TemplateFolder();
// The file of that folder whose name equals Name ignoring letter case (the
// exact name first); the exact path when there is none, so that opening it
// fails with the name the caller asked for.
std::string TemplateFileName(const std::string& Name);
