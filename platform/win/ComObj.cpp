/*
 * Keeps a process-wide map from upper-cased class identifier to factory. Factories enter
 * themselves on construction and leave on destruction; the map holds bare pointers, so a factory
 * must outlive any use of a looked-up one.
 */
#include "platform/win/ComObj.h"

#include <map>
#include <mutex>

#include "platform/vcl/SysUtils.h"

namespace {

std::mutex& Lock() {
  static std::mutex mu;
  return mu;
}

// Built on first use, so a factory that is a global object can register whatever the order in
// which units initialise.
std::map<std::string, TComObjectFactory*>& Factories() {
  static std::map<std::string, TComObjectFactory*> factories;
  return factories;
}

}  // namespace

TComObjectFactory::TComObjectFactory(std::string className, std::string classID, std::string description,
                                     TClassInstancing instancing, TThreadingModel threadingModel, Creator create)
    : ClassName(std::move(className)),
      ClassID(std::move(classID)),
      Description(std::move(description)),
      Instancing(instancing),
      ThreadingModel(threadingModel),
      create_(std::move(create)) {
  std::lock_guard lock(Lock());
  Factories()[UpperCase(ClassID)] = this;
}

TComObjectFactory::~TComObjectFactory() {
  std::lock_guard lock(Lock());
  auto it = Factories().find(UpperCase(ClassID));
  // A later factory may have taken over this identifier; its entry must survive.
  if (it != Factories().end() && it->second == this) Factories().erase(it);
}

TComObjectFactory* ComClassFactory(const std::string& ClassID) {
  std::lock_guard lock(Lock());
  auto it = Factories().find(UpperCase(ClassID));
  return it == Factories().end() ? nullptr : it->second;
}

std::unique_ptr<TComObject> CreateComObject(const std::string& ClassID) {
  TComObjectFactory* f = ComClassFactory(ClassID);
  if (f == nullptr || f->Instancing == ciInternal) return nullptr;
  // The lock is already released here, so a creator may look up or create other classes without
  // deadlock.
  return f->CreateComObject();
}
