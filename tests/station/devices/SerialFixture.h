#pragma once
// A fixture for the device units: logs in a temporary folder on a fake
// clock, the serial-port unit loaded, and serial devices played by
// pseudo-terminals linked as <tmp>/ttyS<n-1> (tried first), ttyUSB<n-1>
// (second) and ttyACM<n-1> (third).
#include <gtest/gtest.h>

#include <cerrno>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/SerialPort.h"
#include "station/devices/TCOMUnit.h"
#include "tests/support/LogFolderTest.h"
#include "tests/support/PtyPair.h"

namespace tarv::test {

// Records the line settings every port it opens is given, in place of the
// device: a pseudo-terminal has no parity bit and only 8-bit words.
class RecordingEnv : public serial::SerialEnvWrapper {
 public:
  using SerialEnvWrapper::SerialEnvWrapper;
  std::unique_ptr<serial::SerialPort> OpenPort(const std::string& name) override {
    auto port = target().OpenPort(name);
    if (!port) return nullptr;
    return std::make_unique<Port>(std::move(port), settings);
  }
  std::vector<serial::LineSettings> settings;

 private:
  class Port : public serial::SerialPortWrapper {
   public:
    Port(std::unique_ptr<serial::SerialPort> target, std::vector<serial::LineSettings>& log)
        : SerialPortWrapper(std::move(target)), log_(log) {}
    bool SetLineSettings(const serial::LineSettings& s) override {
      log_.push_back(s);
      return true;
    }

   private:
    std::vector<serial::LineSettings>& log_;
  };
};

// Ports that fail the calls a test picks, with EIO.
class FailingEnv : public serial::SerialEnvWrapper {
 public:
  using SerialEnvWrapper::SerialEnvWrapper;
  std::unique_ptr<serial::SerialPort> OpenPort(const std::string& name) override {
    auto port = target().OpenPort(name);
    if (!port) return nullptr;
    return std::make_unique<Port>(std::move(port), *this);
  }
  bool failGetLine = false;
  bool failSetLine = false;
  bool failEventMask = false;
  bool failRead = false;

 private:
  class Port : public serial::SerialPortWrapper {
   public:
    Port(std::unique_ptr<serial::SerialPort> target, FailingEnv& env)
        : SerialPortWrapper(std::move(target)), env_(env) {}
    bool GetLineSettings(serial::LineSettings& s) override {
      return env_.failGetLine ? Fail() : SerialPortWrapper::GetLineSettings(s);
    }
    bool SetLineSettings(const serial::LineSettings& s) override {
      return env_.failSetLine ? Fail() : SerialPortWrapper::SetLineSettings(s);
    }
    bool SetEventMask(uint32_t mask) override {
      return env_.failEventMask ? Fail() : SerialPortWrapper::SetEventMask(mask);
    }
    int64_t Read(void* buffer, size_t size) override {
      return env_.failRead ? (Fail(), -1) : SerialPortWrapper::Read(buffer, size);
    }

   private:
    static bool Fail() {
      serial::SetLastSystemError(EIO);
      return false;
    }
    FailingEnv& env_;
  };
};

class SerialFixture : public LogFolderTest {
 protected:
  void SetUp() override {
    LogFolderTest::SetUp();
    UseLogDir();
    TCOMUnitInitialization();
    clock.AdvanceMs(1000);  // past the gap after load
    serial::SetCurrentSerialEnv(&env);
  }
  void TearDown() override {
    serial::SetCurrentSerialEnv(nullptr);
    TCOMUnitFinalization();
    LogFolderTest::TearDown();
  }

  // A device at <tmp>/<name>.
  PtyPair& AddPort(const std::string& name) {
    ptys.emplace_back();
    std::filesystem::remove(tmp / name);
    ptys.back().LinkAs(tmp / name);
    return ptys.back();
  }

  std::list<PtyPair> ptys;
  serial::PosixSerialEnv env{{tmp.str() + "/ttyS{n-1}", tmp.str() + "/ttyUSB{n-1}", tmp.str() + "/ttyACM{n-1}"}};
};

}  // namespace tarv::test
