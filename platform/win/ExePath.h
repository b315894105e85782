#pragma once
// The host executable: the system finds its profiles beside it and changes
// its connect order when it is named SYNC.EXE. Read from /proc/self/exe;
// tests may set another path.
// Thread use: reads are safe from any thread; the setter is for test set-up.
#include <string>

namespace tarv::win {

// Full path of the host executable.
std::string HostExePath();
// Its folder, with a trailing '/'.
std::string HostExeFolder();
// Its file name alone.
std::string HostExeName();
// Pretends the host executable lives at path; an empty path restores the real one.
void SetHostExePathForTest(const std::string& path);

}  // namespace tarv::win
