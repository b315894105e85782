#pragma once
// The plug-in base class shared by every plug-in library and its host, the
// pair of exports that hand the plug-in object out and take it back, and the
// routine that logs a connect string without its password.
//
// The host is compiled against this same declaration: it reads the parameter
// description through its own copy of the inline accessors below and calls
// Start through the object's virtual table. The field order and types, Start
// being the first virtual method TPlugin adds, and the set of public methods
// are therefore part of the contract; do not reorder or add virtuals before
// Start.
//
// Thread use: everything runs on the host's calling thread; nothing is locked.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/Classes.h"

// A length-prefixed 8-bit string of up to 255 bytes (code page 1250 text),
// laid out as the class library's short string: one length byte, 255 bytes.
struct ShortString {
  uint8_t Length = 0;
  char Data[255] = {};

  ShortString() = default;
  // Bytes beyond 255 are cut off.
  explicit ShortString(std::string_view bytes) { Assign(bytes); }

  void Assign(std::string_view bytes) {
    const size_t n = std::min<size_t>(bytes.size(), sizeof(Data));
    std::memcpy(Data, bytes.data(), n);
    std::memset(Data + n, 0, sizeof(Data) - n);
    Length = static_cast<uint8_t>(n);
  }
  std::string str() const { return std::string(Data, Length); }
  bool empty() const { return Length == 0; }
};
static_assert(sizeof(ShortString) == 256);

// Result codes of TPlugin::Start.
enum : int32_t {
  kPluginOk = 0,             // the work ran to its end
  kPluginException = 1,      // an unexpected exception escaped the work
  kPluginStepFailed = 2,     // a failing step logged its error and rolled back
  kPluginNotConnected = 99,  // a database could not be connected; nothing done
};

class TPlugin : public TDataModule {
 public:
  explicit TPlugin(TComponent* owner);
  ~TPlugin() override;

  // Runs the plug-in and returns one of the result codes above. Abstract
  // here: raises EAbstractError unless the plug-in class overrides it.
  virtual int32_t Start();

  // Indexes outside 0..ParamCount-1 are ignored (reads give null, 0 or "").
  void SetParam(int32_t index, void* p) {
    if (InRange(index, Params.size())) Params[static_cast<size_t>(index)] = p;
  }
  void* GetParam(int32_t index) const {
    return InRange(index, Params.size()) ? Params[static_cast<size_t>(index)] : nullptr;
  }
  int32_t KeltoPluginVersion() const { return 1; }
  int32_t GetParamCount() const { return ParamCount; }
  int32_t GetParamType(int32_t index) const {
    return InRange(index, ParamTypes.size()) ? ParamTypes[static_cast<size_t>(index)] : 0;
  }
  // A copy of the name; empty when the element cannot be read.
  ShortString GetParamName(int32_t index) const {
    return InRange(index, ParamNames.size()) ? ParamNames[static_cast<size_t>(index)] : ShortString();
  }

 protected:
  // Sets ParamCount and resizes the three arrays to n; new elements are 0, an
  // empty string and a null pointer. A negative n counts as 0.
  void SetParamCount(int32_t n);
  // Stores UTF-8 text as the name of parameter index, converted to code page
  // 1250 and cut at 255 bytes. Ignored outside 0..ParamCount-1.
  void SetParamNameUtf8(int32_t index, std::string_view utf8);

  void DataModuleCreate() override;
  void DataModuleDestroy() override;

  int32_t ParamCount = 0;
  std::vector<int32_t> ParamTypes;
  std::vector<ShortString> ParamNames;
  std::vector<void*> Params;

 private:
  static bool InRange(int32_t index, size_t size) {
    return index >= 0 && static_cast<size_t>(index) < size;
  }
};

// The two exports every plug-in library carries.
extern "C" TPlugin* KeltoRegisterPlugin();
extern "C" void KeltoRegisterPluginFree();

// The library variable behind the exports of plug-in class T. Register
// creates the object (no owner) on its first call and returns the same
// object afterwards; Free takes it out of the variable, clears the variable
// and then frees it, and does nothing when there is none. Not guarded: the
// host creates, runs and frees the object from one thread.
template <class T>
class PluginInstance {
 public:
  static TPlugin* Register() {
    if (instance_ == nullptr) instance_ = Create<T>(nullptr);
    return instance_;
  }
  static void Free() {
    T* obj = instance_;
    instance_ = nullptr;
    FreeComponent(obj);
  }
  static T* Current() { return instance_; }

 private:
  static inline T* instance_ = nullptr;
};

// Defines the two exports of a plug-in library for plug-in class Class.
#define TARV_PLUGIN_EXPORTS(Class)                                                      \
  extern "C" TPlugin* KeltoRegisterPlugin() { return PluginInstance<Class>::Register(); } \
  extern "C" void KeltoRegisterPluginFree() { PluginInstance<Class>::Free(); }

// The list with every item that contains key (in any letter case) removed;
// items are separated by separator (trimmed first) and by line breaks.
// Empty when the list or the trimmed separator is empty.
std::string RemoveItemsContaining(const std::string& separator, const std::string& list,
                                  const std::string& key);

// Writes the connect string, without any ";"-item containing "Password", to
// the dated log "KeltoGen_.log". Never raises; a failed write is lost.
void LogConnectString(const std::string& connectString);
