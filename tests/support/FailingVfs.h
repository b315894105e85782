#pragma once
// The data layer's write-fault hook (platform/ora/WriteFault.h) for a test in
// this process: while the object lives every session opened goes through it.
//
//   FailingVfs vfs;
//   vfs.Arm(FailingVfs::Op::Write, {3}, SQLITE_FULL);  // the 3rd write from now fails
#include <set>

#include "platform/ora/WriteFault.h"

namespace tarv::test {

class FailingVfs {
 public:
  using Op = tarv::ora::WriteFaultOp;

  FailingVfs() {
    tarv::ora::InstallWriteFault();
    Disarm();
  }
  ~FailingVfs() {
    Disarm();
    tarv::ora::UninstallWriteFault();
  }
  FailingVfs(const FailingVfs&) = delete;
  FailingVfs& operator=(const FailingVfs&) = delete;

  void Arm(Op op, std::set<int> which, int code) { tarv::ora::ArmWriteFault(op, std::move(which), code); }
  void Disarm() { tarv::ora::ArmWriteFault(Op::Write, {}, 0); }
  int Count(Op op) const { return tarv::ora::WriteFaultCount(op); }
  int Failed() const { return tarv::ora::WriteFaultsMade(); }
};

}  // namespace tarv::test
