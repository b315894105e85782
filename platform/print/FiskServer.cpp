/*
 * Keeps a process-wide table of factories by class identifier behind one mutex; registration edits
 * the table, and creation looks a factory up and runs it.
 */
#include "platform/print/FiskServer.h"

#include <map>
#include <mutex>

namespace tarv::print {
namespace {

std::mutex& FactoriesLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, FiskServerFactory>& Factories() {
  static std::map<std::string, FiskServerFactory> factories;
  return factories;
}

}  // namespace

void RegisterFiskServerClass(const std::string& classId, FiskServerFactory factory) {
  std::lock_guard<std::mutex> guard(FactoriesLock());
  if (factory) {
    Factories()[classId] = std::move(factory);
  } else {
    Factories().erase(classId);
  }
}

std::shared_ptr<IFiskServer> CreateFiskServer(const std::string& classId, const std::string& machine) {
  FiskServerFactory factory;
  {
    std::lock_guard<std::mutex> guard(FactoriesLock());
    auto found = Factories().find(classId);
    if (found == Factories().end()) return nullptr;
    // Copied so that the factory runs after the lock is released; a factory that registers a class
    // itself would otherwise deadlock on the mutex.
    factory = found->second;
  }
  try {
    return factory(machine);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace tarv::print
