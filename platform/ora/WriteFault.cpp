/*
 * Puts a layer between SQLite and its default VFS that can make chosen writes or syncs fail.
 * InstallWriteFault registers g_vfs as the default; Open then gives each file kMethods and opens
 * the real file behind it. Nearly all calls are passed straight on, but Write and Sync first ask
 * Count, which numbers the call and compares it with what ArmWriteFault set. Counters and settings
 * sit in g_state under one mutex, while g_real and g_vfs are filled on the first install. Arming
 * alone does nothing to files that were not opened through the shim.
 */
#include "platform/ora/WriteFault.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/win/FileWrite.h"

namespace tarv::ora {

namespace {

struct State {
  std::mutex mu;
  WriteFaultOp op = WriteFaultOp::Write;
  std::set<int> which;
  int code = SQLITE_OK;
  int writes = 0;
  int syncs = 0;
  int failed = 0;
  bool report = false;  // armed from the environment
};

State g_state;
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

// SQLite allocates szOsFile bytes and knows only the sqlite3_file at the front, so base must stay
// the first member for the casts to hold.
struct File {
  sqlite3_file base;
  sqlite3_file* real;  // the default VFS's file, placed right after this
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

// Counts one call of op; the code to fail it with, or SQLITE_OK.
int Count(WriteFaultOp op) {
  std::lock_guard lock(g_state.mu);
  // Both kinds are numbered whichever is armed, starting from 1. With Write armed for {2}, the
  // first write passes, the second fails and the third passes again; syncs move only their own
  // counter.
  int n = op == WriteFaultOp::Write ? ++g_state.writes : ++g_state.syncs;
  if (op != g_state.op || !g_state.which.count(n)) return SQLITE_OK;
  ++g_state.failed;
  if (g_state.report) std::fprintf(stderr, "%s%d failed\n", kWriteFaultReport, n);
  return g_state.code;
}

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return Real(f)->pMethods->xRead(Real(f), p, n, at); }
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
  // The fault comes before the real call, so a failed write leaves the file untouched. A plain
  // SQLITE_IOERR is turned into the extended code for a write; other codes, such as SQLITE_FULL,
  // go out as given.
  if (int rc = Count(WriteFaultOp::Write)) return rc == SQLITE_IOERR ? SQLITE_IOERR_WRITE : rc;
  return Real(f)->pMethods->xWrite(Real(f), p, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) {
  // On a fault the real sync is not run, so data written earlier has not been forced to disk.
  if (int rc = Count(WriteFaultOp::Sync)) return rc == SQLITE_IOERR ? SQLITE_IOERR_FSYNC : rc;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); }
// No memory-mapped pages: every page write goes through Write.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
// Fetch hands out no pages, so there is nothing to release.
int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// Version 3 tells SQLite that the shared memory entries, which WAL needs, and Fetch and Unfetch
// are there. The order must match the fields of sqlite3_io_methods.
const sqlite3_io_methods kMethods = {3,       Close,    Read,     Write,       Truncate,          Sync,
                                     FileSize, Lock,    Unlock,   CheckReservedLock, FileControl, SectorSize,
                                     DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<File*>(f);
  // The real VFS's file lies right behind File in the same allocation; szOsFile in
  // InstallWriteFault makes room for it.
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  file->base.pMethods = nullptr;
  int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
  // SQLite calls xClose when pMethods is set, even after a failed open. Following the real file's
  // pMethods here means it gets closed exactly when it needs to be.
  if (file->real->pMethods) file->base.pMethods = &kMethods;
  return rc;
}
// This and the functions below pass g_real instead of the shim's own pointer, because a VFS may
// read its private data from that argument, and g_vfs has none.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_real->xDelete(g_real, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return g_real->xFullPathname(g_real, name, n, out); }
void* DlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void DlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int Sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

}  // namespace

void InstallWriteFault() {
  // The built-in VFS is registered by the initialization, so it must come before the lookup.
  sqlite3_initialize();
  // The lookup is done once: after the first install the default is the shim itself, and finding
  // it here would make it forward to itself.
  if (!g_real) {
    g_real = sqlite3_vfs_find(nullptr);
    std::memset(&g_vfs, 0, sizeof g_vfs);
    // Version 2 covers xCurrentTimeInt64 but not the system call hooks that version 3 adds.
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "tarv-write-fault";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  }
  sqlite3_vfs_register(&g_vfs, 1);
}

void UninstallWriteFault() {
  // g_real is kept afterwards, so connections opened through the shim go on working and a later
  // install can reuse it.
  if (!g_real) return;
  sqlite3_vfs_unregister(&g_vfs);
  sqlite3_vfs_register(g_real, 1);
}

void ArmWriteFault(WriteFaultOp op, std::set<int> which, int code) {
  std::lock_guard lock(g_state.mu);
  g_state.op = op;
  g_state.which = std::move(which);
  g_state.code = code;
  // The counters restart under the same lock that changes the settings, so no call is counted
  // against a half-changed set.
  g_state.writes = g_state.syncs = g_state.failed = 0;
}

int WriteFaultCount(WriteFaultOp op) {
  std::lock_guard lock(g_state.mu);
  return op == WriteFaultOp::Write ? g_state.writes : g_state.syncs;
}

int WriteFaultsMade() {
  std::lock_guard lock(g_state.mu);
  return g_state.failed;
}

void ArmWriteFaultFromEnvironment() {
  static std::once_flag once;
  // Runs once in a process: a later change of the variable has no effect, and a missing or empty
  // one installs nothing.
  std::call_once(once, [] {
    const char* value = std::getenv(kWriteFaultEnv);
    if (value == nullptr || *value == '\0') return;
    bool io = false;
    std::set<int> which = tarv::win::ParseFaultList(value, io);
    InstallWriteFault();
    // A value of "3" makes the third write fail with SQLITE_FULL; "3:io" gives SQLITE_IOERR, which
    // Write turns into SQLITE_IOERR_WRITE.
    ArmWriteFault(WriteFaultOp::Write, std::move(which), io ? SQLITE_IOERR : SQLITE_FULL);
    {
      // Locked only now because ArmWriteFault takes the same mutex, which is not recursive.
      std::lock_guard lock(g_state.mu);
      g_state.report = true;
    }
    // How many writes the process made, for a sweep to pick its points.
    std::atexit([] { std::fprintf(stderr, "%s%d\n", kWriteFaultTotal, WriteFaultCount(WriteFaultOp::Write)); });
  });
}

}  // namespace tarv::ora
