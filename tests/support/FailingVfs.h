#pragma once
// Write errors where SQLite meets the disk: a VFS shim over the default one
// that, once armed, fails the chosen writes or syncs of any database,
// journal or log file with the code a full disk or a failing device gives.
// While it lives it is the process's default VFS, so every session opened
// meanwhile goes through it.
//
//   FailingVfs vfs;
//   vfs.Arm(FailingVfs::Op::Write, {3}, SQLITE_FULL);  // the 3rd write from now fails
//
// Thread use: sessions on any thread; arm it while none is writing.
#include <set>

namespace tarv::test {

class FailingVfs {
 public:
  enum class Op { Write, Sync };

  FailingVfs();
  ~FailingVfs();
  FailingVfs(const FailingVfs&) = delete;
  FailingVfs& operator=(const FailingVfs&) = delete;

  // Counts op from zero again and fails its calls numbered in which (1 is
  // the next one) with code (SQLITE_FULL, SQLITE_IOERR...).
  void Arm(Op op, std::set<int> which, int code);
  void Disarm();
  // Calls of op since the last Arm or Disarm, failed ones included.
  int Count(Op op) const;
  // Calls that were failed since the last Arm.
  int Failed() const;
};

}  // namespace tarv::test
