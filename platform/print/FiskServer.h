#pragma once
// The station's fiscal-printer server. It belongs to the station program and
// is not part of this system: here are the calls the print threads make and a
// factory that finds a server by class identifier and machine name. Nothing
// is registered by default, so without the station program no server is
// found; tests register a fake.
//
// Every call returns a result code: 0 (kFiskOk) or another non-negative
// value on success, a negative code on failure.
// Thread use: a server object is used by the thread that created it; the
// factory may be used from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarv::print {

using FiskResult = int32_t;
inline constexpr FiskResult kFiskOk = 0;
inline bool FiskSucceeded(FiskResult result) { return result >= 0; }

// The class identifier of the server object and of its interface.
inline constexpr const char* CLSID_CoFiskServer = "{6303F943-741F-11D4-A3FC-00104B34F1D1}";
inline constexpr const char* IID_IFiskServer = "{6303F941-741F-11D4-A3FC-00104B34F1D1}";

class IFiskServer {
 public:
  virtual ~IFiskServer() = default;
  // Opens a job on printer printerNo; its number goes to job.
  virtual FiskResult OpenFiskJob(int32_t kind, int32_t option, int32_t printerNo, int32_t& job) = 0;
  virtual FiskResult CloseFiskJob(int32_t job, int32_t printerNo, int32_t& result) = 0;
  // The job's status; -1, -2 and -3 mean the job is over.
  virtual FiskResult GetFiskJobStatus(int32_t job, int32_t printerNo, int32_t& status) = 0;
  // Text is UTF-8, lines ended by CR LF.
  virtual FiskResult SendFiskText(int32_t job, int32_t printerNo, const std::string& text, int32_t& result) = 0;
};

// Creates a server on machine (empty: this machine); may throw or return
// nullptr when it cannot.
using FiskServerFactory = std::function<std::shared_ptr<IFiskServer>(const std::string& machine)>;

// Registers (or, with an empty factory, removes) the factory of a class.
void RegisterFiskServerClass(const std::string& classId, FiskServerFactory factory);
// A new server object of classId on machine; nullptr when the class is not
// registered or the factory fails (its exception is swallowed).
std::shared_ptr<IFiskServer> CreateFiskServer(const std::string& classId, const std::string& machine);

// Registers a factory for the lifetime of the object.
class ScopedFiskServerClass {
 public:
  ScopedFiskServerClass(std::string classId, FiskServerFactory factory) : classId_(std::move(classId)) {
    RegisterFiskServerClass(classId_, std::move(factory));
  }
  ~ScopedFiskServerClass() { RegisterFiskServerClass(classId_, nullptr); }
  ScopedFiskServerClass(const ScopedFiskServerClass&) = delete;
  ScopedFiskServerClass& operator=(const ScopedFiskServerClass&) = delete;

 private:
  std::string classId_;
};

}  // namespace tarv::print
