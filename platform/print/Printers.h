#pragma once
// Printers: the list of installed printers and raw print jobs sent to them.
// A job's bytes go to the printer untouched (printer control codes, or a
// whole PDF for a graphic printout); the printer or its queue interprets them.
//
// Two kinds of environment: the CUPS one (installed queues, jobs through the
// local scheduler) and a device-file one (named printers that are paths, such
// as a USB or parallel printer device; tests point one at a temporary file).
// The process uses CurrentPrintEnv(): CUPS unless a test or the station
// program installed another. PrintEnvWrapper forwards every call, so a test
// can override one of them (fail an open, record the writes).
//
// Thread use: an environment may be used from any thread; one job object is
// used by one thread at a time. SetCurrentPrintEnv is for set-up while no
// print job runs.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarv::print {

// What the printer is sent.
enum class DocFormat { Raw, Pdf };

// One print job under way; owns its connection or device.
class PrintJob {
 public:
  PrintJob() = default;
  virtual ~PrintJob() = default;
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // Queues size bytes for the printer. True when all of them were taken;
  // false after a write error (the job is then lost).
  virtual bool Write(const void* data, size_t size) = 0;
  // Sends what is left and closes the job. True when the printer took the
  // whole job. Called at most once; a job destroyed without it is cancelled.
  virtual bool Finish() = 0;
  // The job number the queue gave (0 when it gives none).
  virtual int32_t JobId() const = 0;
};

class PrintEnv {
 public:
  PrintEnv() = default;
  virtual ~PrintEnv() = default;
  PrintEnv(const PrintEnv&) = delete;
  PrintEnv& operator=(const PrintEnv&) = delete;

  // The installed printers' names in list order; empty when none or when
  // the list cannot be read.
  virtual std::vector<std::string> PrinterNames() = 0;
  // True when a job could be opened on printer now: it exists and takes
  // jobs. A later StartJob may still fail.
  virtual bool CanOpen(const std::string& printer) = 0;
  // Opens a job named title on printer. nullptr when the printer does not
  // exist or cannot be opened.
  virtual std::unique_ptr<PrintJob> StartJob(const std::string& printer, const std::string& title,
                                             DocFormat format) = 0;
};

// Forwards every call to target (not owned, must outlive the wrapper).
class PrintEnvWrapper : public PrintEnv {
 public:
  explicit PrintEnvWrapper(PrintEnv* target) : target_(target) {}
  std::vector<std::string> PrinterNames() override { return target_->PrinterNames(); }
  bool CanOpen(const std::string& printer) override { return target_->CanOpen(printer); }
  std::unique_ptr<PrintJob> StartJob(const std::string& printer, const std::string& title,
                                     DocFormat format) override {
    return target_->StartJob(printer, title, format);
  }
  PrintEnv* target() const { return target_; }

 private:
  PrintEnv* target_;
};

// Queues of the local CUPS scheduler. Jobs are buffered and sent in blocks.
PrintEnv& CupsPrintEnv();

// Printers that are device files. A job opens the path for writing (appending
// to a regular file, creating it when missing) and writes through to it.
class DevicePrintEnv : public PrintEnv {
 public:
  // Adds or replaces the printer name, writing to path.
  void AddPrinter(const std::string& name, const std::string& path);
  std::vector<std::string> PrinterNames() override;
  // True when the path can be opened for writing.
  bool CanOpen(const std::string& printer) override;
  std::unique_ptr<PrintJob> StartJob(const std::string& printer, const std::string& title,
                                     DocFormat format) override;

 private:
  std::vector<std::pair<std::string, std::string>> printers_;
  std::atomic<int32_t> next_job_{0};
};

// The environment in force: the CUPS one unless another was set.
PrintEnv& CurrentPrintEnv();
// Installs env (not owned); nullptr restores the CUPS one.
void SetCurrentPrintEnv(PrintEnv* env);

// Installs an environment for the lifetime of the object.
class ScopedPrintEnv {
 public:
  explicit ScopedPrintEnv(PrintEnv& env) { SetCurrentPrintEnv(&env); }
  ~ScopedPrintEnv() { SetCurrentPrintEnv(nullptr); }
  ScopedPrintEnv(const ScopedPrintEnv&) = delete;
  ScopedPrintEnv& operator=(const ScopedPrintEnv&) = delete;
};

// The class library's process-wide printer object, reduced to what print
// jobs look at: whether a document is being printed through it by code
// outside the print threads.
bool PrinterPrinting();
void SetPrinterPrinting(bool printing);

}  // namespace tarv::print
