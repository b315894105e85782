/*
 * Creates folders and files with owner-only modes and leaves existing ones as they are. Failures
 * come back as false with the errno in ec.
 */
#include "platform/win/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace tarv::win {

namespace fs = std::filesystem;

bool CreatePrivateDirectories(const std::string& dir, std::error_code& ec) {
  ec.clear();
  if (dir.empty()) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  fs::path built;
  // Normalising first removes "." and resolves "x/.." by text, so no folder is made only to be
  // stepped out of.
  for (const fs::path& part : fs::path(dir).lexically_normal()) {
    built /= part;
    if (part.empty() || part == built.root_path()) continue;
    // EEXIST also covers another process creating the folder first. A plain file in the way passes
    // here too, but fails the next mkdir or the final check.
    if (::mkdir(built.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
      ec.assign(errno, std::generic_category());
      return false;
    }
  }
  if (!fs::is_directory(dir, ec)) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  return true;
}

bool CreatePrivateFile(const std::string& file, std::error_code& ec) {
  ec.clear();
  // Without O_TRUNC, an existing file keeps its contents.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace tarv::win
