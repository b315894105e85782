#pragma once
// Test hook: write errors where SQLite meets the disk. A VFS shim over the
// default one fails chosen writes or syncs of any database, journal or log
// file with the code a full disk or a failing device gives, so that a test
// can show what such a failure leaves behind. Installed, it is the process's
// default VFS: files opened from then on go through it.
//
// The environment variable TARV_TEST_FAIL_WRITE arms it in a process of its
// own, read when the first schema file is opened: "k" or "k,m,..." fails
// those writes (1 is the process's first) with a full disk, "...:io" with an
// I/O error. Each failure it makes is reported on standard error as
// "TARV_TEST_FAIL_WRITE: write k failed", and at exit the number of writes
// the process made as "TARV_TEST_FAIL_WRITE: writes n" ("0" fails none).
//
// Unset and never armed, nothing is installed and it costs nothing.
//
// Thread use: any thread; the counts are the whole process's.
#include <set>

namespace tarv::ora {

enum class WriteFaultOp { Write, Sync };

// The environment variable of the hook.
inline constexpr const char* kWriteFaultEnv = "TARV_TEST_FAIL_WRITE";
// The start of the line reported for each failure made.
inline constexpr const char* kWriteFaultReport = "TARV_TEST_FAIL_WRITE: write ";
inline constexpr const char* kWriteFaultTotal = "TARV_TEST_FAIL_WRITE: writes ";

// Makes the shim the default VFS (again), or puts the real one back.
void InstallWriteFault();
void UninstallWriteFault();
// Counts op from zero again and fails its calls numbered in which (1 is the
// next one) with code (SQLITE_FULL, SQLITE_IOERR...); an empty set fails none.
void ArmWriteFault(WriteFaultOp op, std::set<int> which, int code);
// Calls of op since the last Arm, failed ones included.
int WriteFaultCount(WriteFaultOp op);
// Calls failed since the last Arm.
int WriteFaultsMade();

// Called before a schema file is opened: arms the hook from the environment once.
void ArmWriteFaultFromEnvironment();

}  // namespace tarv::ora
