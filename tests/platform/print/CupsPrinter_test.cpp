// Raw jobs through a private CUPS scheduler on a socket in the test's
// folder, printing through a backend of the test's own to a file. Skipped
// where cupsd is not installed or the test does not run as root.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/print/Printers.h"
#include "tests/support/TempDir.h"

namespace tarv::print {
namespace {

using tarv::test::ReadFileBytes;
using tarv::test::TempDir;

constexpr const char* kCupsd = "/usr/sbin/cupsd";

class CupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kCupsd)) GTEST_SKIP() << "cupsd is not installed";
    if (geteuid() != 0) GTEST_SKIP() << "a private cupsd runs its backend only for root";
    for (const char* dir : {"state", "cache", "spool", "tmp", "log", "bin", "bin/backend", "bin/daemon"}) {
      std::filesystem::create_directory(tmp / dir);
    }
    // A backend that appends the job to the path of its device URI
    // ("testfile:/path"); owned by root and private, so it runs as root.
    const auto backend = tmp / "bin" / "backend" / "testfile";
    std::ofstream(backend) << "#!/bin/sh\n"
                           << "[ $# -eq 0 ] && { echo 'direct testfile \"Unknown\" \"Test file\"'; exit 0; }\n"
                           << "exec cat \"$6\" >> \"${DEVICE_URI#testfile:}\"\n";
    std::filesystem::permissions(backend, std::filesystem::perms::owner_all);
    // The scheduler starts every backend through its helper.
    std::filesystem::create_symlink("/usr/lib/cups/daemon/cups-exec", tmp / "bin" / "daemon" / "cups-exec");
    // The scheduler prints as its own user: the device folder is open to it.
    std::filesystem::create_directory(tmp / "out");
    std::filesystem::permissions(tmp / "out", std::filesystem::perms::all);
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_exec);
    std::ofstream(tmp / "cupsd.conf") << "Listen " << socket_ << "\nLogLevel warn\nBrowsing Off\n"
                                      << "DefaultAuthType None\nWebInterface No\n"
                                      << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                      << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                      << "</Policy>\n";
    std::ofstream(tmp / "cups-files.conf")
        << "ServerRoot " << tmp.str() << "\nStateDir " << (tmp / "state").string() << "\nCacheDir "
        << (tmp / "cache").string() << "\nRequestRoot " << (tmp / "spool").string() << "\nTempDir "
        << (tmp / "tmp").string() << "\nErrorLog " << (tmp / "log" / "error_log").string() << "\nAccessLog "
        << (tmp / "log" / "access_log").string() << "\nPageLog " << (tmp / "log" / "page_log").string()
        << "\nServerBin " << (tmp / "bin").string() << "\n";
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      const std::string conf = (tmp / "cupsd.conf").string();
      const std::string files = (tmp / "cups-files.conf").string();
      execl(kCupsd, "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(socket_); })) << "cupsd did not start";
    cupsSetServer(socket_.c_str());
  }

  void TearDown() override {
    cupsSetServer(nullptr);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Waits for the scheduler, at most five seconds: it works on its own time.
  template <typename Done>
  static bool WaitFor(Done done) {
    for (int i = 0; i < 250; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

  // A raw queue printing to device.
  bool AddPrinter(const std::string& name, const std::filesystem::path& device) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    const std::string uri = "ipp://localhost/printers/" + name;
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, ("testfile:" + device.string()).c_str());
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
    return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
  }

  TempDir tmp;
  std::string socket_ = (tmp / "cups.sock").string();
  pid_t pid_ = -1;
};

TEST_F(CupsTest, ARawJobReachesTheQueuesDeviceUnchanged) {
  const auto device = tmp / "out" / "lp0";
  ASSERT_TRUE(AddPrinter("Kasa", device)) << cupsLastErrorString();
  PrintEnv& env = CupsPrintEnv();
  EXPECT_EQ(env.PrinterNames(), std::vector<std::string>{"Kasa"});
  EXPECT_TRUE(env.CanOpen("Kasa"));
  EXPECT_FALSE(env.CanOpen("Brak"));
  EXPECT_EQ(env.StartJob("Brak", "T-ARV Paragon", DocFormat::Raw), nullptr);

  // More than one block of the job's buffer, control codes and 8-bit bytes.
  std::string bytes = "\x1b" "E\xa5\xb9\r\n";
  bytes += std::string(20000, 'x') + "\f";
  auto job = env.StartJob("Kasa", "T-ARV Paragon", DocFormat::Raw);
  ASSERT_NE(job, nullptr) << cupsLastErrorString();
  EXPECT_GT(job->JobId(), 0);
  for (size_t at = 0; at < bytes.size(); at += 1000) {
    ASSERT_TRUE(job->Write(bytes.data() + at, std::min<size_t>(1000, bytes.size() - at)));
  }
  ASSERT_TRUE(job->Finish()) << cupsLastErrorString();
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(device).size() >= bytes.size(); }))
      << ReadFileBytes(tmp / "log" / "error_log");
  EXPECT_TRUE(ReadFileBytes(device) == bytes) << ReadFileBytes(device).size();
}

}  // namespace
}  // namespace tarv::print
