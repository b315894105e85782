#pragma once
// Writes of the files the system keeps beside its databases (logs, connection
// profiles, the machine registry, export files): all the bytes or an error,
// a file replaced as a whole, and a test hook that fails chosen writes as a
// full disk or a failing device does.
//
// The environment variable TARV_TEST_FAIL_FILE_WRITE arms the hook in a
// process of its own, read at the first write: "k" or "k,m,..." fails those
// writes (1 is the process's first; a write is one WriteAll or SyncFile call)
// with ENOSPC, "...:io" with EIO. Each failure is reported on standard error
// as "TARV_TEST_FAIL_FILE_WRITE: write k failed", and at exit the number of
// writes the process made as "TARV_TEST_FAIL_FILE_WRITE: writes n" ("0"
// fails none). Unset, it costs a lock per write.
//
// Thread use: any thread; the counts are the whole process's.
#include <sys/types.h>

#include <set>
#include <string>
#include <string_view>

namespace tarv::win {

// The environment variable of the hook and the starts of its report lines.
inline constexpr const char* kFileWriteFaultEnv = "TARV_TEST_FAIL_FILE_WRITE";
inline constexpr const char* kFileWriteFaultReport = "TARV_TEST_FAIL_FILE_WRITE: write ";
inline constexpr const char* kFileWriteFaultTotal = "TARV_TEST_FAIL_FILE_WRITE: writes ";

// Writes all of bytes at fd's position. 0, or the errno of the failure (part
// of the bytes may have been written).
int WriteAll(int fd, std::string_view bytes);

// Flushes fd's data to the disk. 0, or the errno of the failure.
int SyncFile(int fd);

// Replaces path with bytes: a temporary file beside it (mode as given) is
// written, synced and renamed over it, then the folder is synced, so path
// holds the old bytes or the new ones, never a part. 0, or the errno of the
// failure: the temporary file is then removed and path unchanged, except when
// only the folder's sync failed (path holds the new bytes, which a power cut
// may still take back).
int ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode);

// Counts writes from zero again and fails those numbered in which (1 is the
// next one) with err (ENOSPC, EIO...); an empty set fails none. For a test
// in this process; DisarmFileWriteFault stops counting.
void ArmFileWriteFault(std::set<int> which, int err);
void DisarmFileWriteFault();
// Writes since the last arming, failed ones included.
int FileWriteCount();

// The writes a fault list names: "k,m,..." with an optional ":io". io tells
// whether they fail as an I/O error rather than a full disk.
std::set<int> ParseFaultList(std::string_view text, bool& io);

}  // namespace tarv::win
