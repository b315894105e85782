#pragma once
// In-process COM class factories, found by class identifier. The system's
// units register their factories at load; an object is created through its
// factory unless the factory's instancing is internal (no outside creation).
//
// Thread use: registration at load and unload; lookups from any thread
// (one lock).
#include <functional>
#include <memory>
#include <string>

class TComObject {
 public:
  virtual ~TComObject() = default;
};

enum TClassInstancing { ciInternal, ciSingleInstance, ciMultiInstance };
enum TThreadingModel { tmSingle, tmApartment, tmFree, tmBoth };

class TComObjectFactory {
 public:
  using Creator = std::function<std::unique_ptr<TComObject>()>;
  // Registers the factory under ClassID (text form "{...}", any letter case);
  // a second factory of one class identifier replaces the first.
  TComObjectFactory(std::string ClassName, std::string ClassID, std::string Description,
                    TClassInstancing Instancing, TThreadingModel ThreadingModel, Creator create);
  ~TComObjectFactory();  // unregisters
  TComObjectFactory(const TComObjectFactory&) = delete;
  TComObjectFactory& operator=(const TComObjectFactory&) = delete;

  const std::string ClassName;
  const std::string ClassID;
  const std::string Description;
  const TClassInstancing Instancing;
  const TThreadingModel ThreadingModel;

  // A new object of the class, whatever the instancing (the unit's own use).
  std::unique_ptr<TComObject> CreateComObject() const { return create_(); }

 private:
  Creator create_;
};

// The registered factory of ClassID; nullptr when none.
TComObjectFactory* ComClassFactory(const std::string& ClassID);
// What an outside client gets: a new object, or nullptr when no factory is
// registered or its instancing is internal.
std::unique_ptr<TComObject> CreateComObject(const std::string& ClassID);
