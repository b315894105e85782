#pragma once
// Components and data modules as the class library has them: an owner frees
// the components it owns (in reverse order of creation), a component freed on
// its own leaves its owner's list, and a data module runs its creation handler
// after construction and its destruction handler before destruction. An
// exception that escapes a creation or destruction handler goes to the
// application exception hook and construction completes.
//
// Create components with Create<T>(owner, ...) (runs the creation handler) and
// free them with Free() or a ComponentPtr (runs the destruction handler first).
// Thread use: a component tree belongs to one thread.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"

enum TOperation { opInsert, opRemove };

class TComponent {
 public:
  explicit TComponent(TComponent* owner);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(index); }
  // Owned component by name, case-insensitive; nullptr when none.
  TComponent* FindComponent(const std::string& name) const;

  // Steps around the constructor and destructor that may call virtual methods.
  virtual void AfterConstruction() {}
  virtual void BeforeDestruction() {}
  bool Destroying() const { return destroying_; }

  // Asks for AComponent's Notification(this, opRemove) when this component
  // goes, and the other way round; a component that keeps a pointer to one
  // it does not own clears it there. RemoveFreeNotification undoes both.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);
  // Told when a component it asked about, or one of its own, goes (opRemove).
  virtual void Notification(TComponent* AComponent, TOperation Operation) {
    (void)AComponent;
    (void)Operation;
  }

 private:
  friend void FreeComponent(TComponent* c);
  void Insert(TComponent* child) { components_.push_back(child); }
  void Remove(TComponent* child);

  std::string name_;
  TComponent* owner_;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  bool destroying_ = false;
  bool freed_ = false;  // FreeComponent has started on it
};

// Runs the destruction step, then deletes. Safe on nullptr and on components
// whose owner is still alive.
void FreeComponent(TComponent* c);

struct ComponentDeleter {
  void operator()(TComponent* c) const { FreeComponent(c); }
};
template <class T>
using ComponentPtr = std::unique_ptr<T, ComponentDeleter>;

// Constructs T(owner, args...) and runs its after-construction step.
template <class T, class... Args>
T* Create(TComponent* owner, Args&&... args) {
  T* obj = new T(owner, std::forward<Args>(args)...);
  try {
    obj->AfterConstruction();
  } catch (...) {
    FreeComponent(obj);
    throw;
  }
  return obj;
}

// A component without an owner, freed by its pointer.
template <class T, class... Args>
ComponentPtr<T> CreateOwnerless(Args&&... args) {
  return ComponentPtr<T>(Create<T>(nullptr, std::forward<Args>(args)...));
}

class TDataModule : public TComponent {
 public:
  using TComponent::TComponent;
  // Runs DataModuleCreate; an exception escaping it goes to the hook.
  void AfterConstruction() override;
  // Runs DataModuleDestroy; an exception escaping it goes to the hook.
  void BeforeDestruction() override;

 protected:
  virtual void DataModuleCreate() {}
  virtual void DataModuleDestroy() {}
};

// ------------------------------------------------- application exception hook

// Receives an exception that escaped a handler. EAbort never reaches it.
using ApplicationExceptionHandler = std::function<void(const std::exception& e)>;

// Passes the exception in flight (call from a catch block) to the handler in
// force. EAbort is swallowed silently. Never throws.
void HandleApplicationException();
// Installs a handler for the process; an empty function restores the default,
// which writes "<class>: <message>" to standard error and to the exception
// report sink (if one is registered).
void SetApplicationExceptionHandler(ApplicationExceptionHandler handler);
// Where the default handler files its reports (the exception report log
// registers itself here at load). Receives the caller text and the exception.
using ExceptionReportSink = std::function<void(const std::string& caller, const std::exception& e)>;
void SetExceptionReportSink(ExceptionReportSink sink);
// The class name of any exception: ClassName() of Exception, else its type.
std::string ExceptionClassName(const std::exception& e);
