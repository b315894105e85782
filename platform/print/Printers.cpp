/*
 * Sends print jobs either to CUPS queues or straight into files opened for appending, behind the
 * same two interfaces. An environment opens a job, the caller writes bytes to it, and Finish tells
 * whether they were taken. The CUPS job gathers bytes and passes them on in blocks, while the
 * device job writes them through at once. A process-wide pointer selects the environment, and null
 * means CUPS.
 */
#include "platform/print/Printers.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tarv::print {
namespace {

// CUPS takes the job in blocks; one call per byte would cost a round trip each.
constexpr size_t kCupsBlock = 8192;

class CupsJob : public PrintJob {
 public:
  CupsJob(std::string printer, int job) : printer_(std::move(printer)), job_(job) {}
  ~CupsJob() override {
    if (!finished_) cupsCancelJob2(CUPS_HTTP_DEFAULT, printer_.c_str(), job_, 0);
  }
  bool Write(const void* data, size_t size) override {
    if (failed_) return false;
    buffer_.append(static_cast<const char*>(data), size);
    // The whole buffer goes out, not just one block: two writes of 5000 bytes are sent as one call
    // of 10000. True can therefore mean that the bytes are only buffered, and an error may first
    // show in a later Write or in Finish.
    if (buffer_.size() >= kCupsBlock) Flush();
    return !failed_;
  }
  bool Finish() override {
    finished_ = true;
    Flush();
    // Called even after a failed write, to end the document begun on the shared connection;
    // failed_ still makes the result false.
    const bool ok = cupsFinishDocument(CUPS_HTTP_DEFAULT, printer_.c_str()) == IPP_STATUS_OK;
    return ok && !failed_;
  }
  int32_t JobId() const override { return job_; }

 private:
  void Flush() {
    // HTTP_STATUS_CONTINUE is the success answer while a document is being sent. After a failure
    // nothing more is sent, and the buffer is dropped so that it cannot grow.
    if (!failed_ && !buffer_.empty() &&
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer_.data(), buffer_.size()) != HTTP_STATUS_CONTINUE) {
      failed_ = true;
    }
    buffer_.clear();
  }

  std::string printer_;
  int job_;
  std::string buffer_;
  bool failed_ = false;
  bool finished_ = false;
};

class CupsEnv : public PrintEnv {
 public:
  std::vector<std::string> PrinterNames() override {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      // A named instance is a saved set of options for a queue, not a printer of its own.
      if (dests[i].instance == nullptr) names.emplace_back(dests[i].name);
    }
    cupsFreeDests(count, dests);
    return names;
  }
  bool CanOpen(const std::string& printer) override {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
    if (dest == nullptr) return false;
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    // A queue that does not report this option counts as accepting jobs.
    const bool ok = accepting == nullptr || std::string(accepting) != "false";
    cupsFreeDests(1, dest);
    return ok;
  }
  std::unique_ptr<PrintJob> StartJob(const std::string& printer, const std::string& title,
                                     DocFormat format) override {
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), 0, nullptr);
    if (job <= 0) return nullptr;
    const char* type = format == DocFormat::Pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW;
    auto result = std::make_unique<CupsJob>(printer, job);
    // The final 1 marks this as the job's last document, so the queue does not wait for another.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, title.c_str(), type, 1) !=
        HTTP_STATUS_CONTINUE) {
      return nullptr;  // the destructor cancels the created job
    }
    return result;
  }
};

class DeviceJob : public PrintJob {
 public:
  DeviceJob(int fd, int32_t id) : fd_(fd), id_(id) {}
  ~DeviceJob() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Write(const void* data, size_t size) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0 && fd_ >= 0) {
      const ssize_t n = ::write(fd_, p, size);
      // Interrupted before a byte was taken, so the same range is tried again. A short write
      // instead moves p on: if 60 of 100 bytes go, the next turn sends the other 40.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return size == 0;
  }
  bool Finish() override {
    // fd_ is given up before closing, so the destructor cannot close the same number again after
    // it has been reused for another file.
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
  }
  int32_t JobId() const override { return id_; }

 private:
  int fd_;
  int32_t id_;
};

PrintEnv* current_env = nullptr;
std::atomic<bool> printer_printing{false};

}  // namespace

PrintEnv& CupsPrintEnv() {
  static CupsEnv env;
  return env;
}

void DevicePrintEnv::AddPrinter(const std::string& name, const std::string& path) {
  // Replacing the path in place keeps the printer's position in the list PrinterNames returns.
  for (auto& printer : printers_) {
    if (printer.first == name) {
      printer.second = path;
      return;
    }
  }
  printers_.emplace_back(name, path);
}

std::vector<std::string> DevicePrintEnv::PrinterNames() {
  std::vector<std::string> names;
  for (const auto& printer : printers_) names.push_back(printer.first);
  return names;
}

bool DevicePrintEnv::CanOpen(const std::string& printer) {
  for (const auto& entry : printers_) {
    if (entry.first != printer) continue;
    // The flags match StartJob's, so the same access is tested; a missing regular file is created
    // by this check itself.
    const int fd = ::open(entry.second.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }
  return false;
}

std::unique_ptr<PrintJob> DevicePrintEnv::StartJob(const std::string& printer, const std::string&, DocFormat) {
  for (const auto& entry : printers_) {
    if (entry.first != printer) continue;
    const int fd = ::open(entry.second.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    // Numbers start at 1. The counter is atomic, so jobs started on different threads get
    // different numbers.
    return std::make_unique<DeviceJob>(fd, ++next_job_);
  }
  return nullptr;
}

PrintEnv& CurrentPrintEnv() { return current_env != nullptr ? *current_env : CupsPrintEnv(); }
void SetCurrentPrintEnv(PrintEnv* env) { current_env = env; }

bool PrinterPrinting() { return printer_printing.load(); }
void SetPrinterPrinting(bool printing) { printer_printing.store(printing); }

}  // namespace tarv::print
