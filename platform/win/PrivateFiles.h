#pragma once
// Files and folders that hold business data or password hashes (databases,
// logs, the machine registry) are created readable by their owner only.
// Existing files and folders keep the mode they have: an administrator may
// have opened them up on purpose.
// Thread use: safe from any thread.
#include <sys/types.h>

#include <string>
#include <system_error>

namespace tarv::win {

inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kPrivateFolderMode = 0700;

// Creates dir and every missing folder above it with kPrivateFolderMode.
// True when dir is a folder afterwards; otherwise false with ec set.
bool CreatePrivateDirectories(const std::string& dir, std::error_code& ec);

// Creates file empty with kPrivateFileMode when it does not exist. True when
// it exists afterwards; otherwise false with ec set.
bool CreatePrivateFile(const std::string& file, std::error_code& ec);

}  // namespace tarv::win
