#include "platform/vcl/Classes.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

// ------------------------------------------------------------------ TComponent

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->Insert(this);
}

TComponent::~TComponent() {
  destroying_ = true;
  // Those that asked hear of the end first, while their pointers still
  // point here.
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    std::erase(other->freeNotifies_, this);
    other->Notification(this, opRemove);
  }
  // Newest first; each child leaves the list before it goes, so a handler
  // that frees a sibling or looks at the list never sees a dangling entry.
  while (!components_.empty()) {
    TComponent* child = components_.back();
    components_.pop_back();
    child->owner_ = nullptr;
    FreeComponent(child);
  }
  if (owner_) {
    owner_->Remove(this);
    owner_->Notification(this, opRemove);
  }
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent) == freeNotifies_.end())
    freeNotifies_.push_back(AComponent);
  if (std::find(AComponent->freeNotifies_.begin(), AComponent->freeNotifies_.end(), this) ==
      AComponent->freeNotifies_.end())
    AComponent->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  std::erase(freeNotifies_, AComponent);
  std::erase(AComponent->freeNotifies_, this);
}

void TComponent::Remove(TComponent* child) {
  for (auto it = components_.begin(); it != components_.end(); ++it) {
    if (*it == child) {
      components_.erase(it);
      return;
    }
  }
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->Name(), name)) return c;
  return nullptr;
}

void FreeComponent(TComponent* c) {
  // A handler that frees its own component (or an owner freeing a child that
  // is already on its way out) must not run the destruction step twice.
  if (!c || c->freed_) return;
  c->freed_ = true;
  // The whole subtree reports Destroying() while the handlers run.
  std::vector<TComponent*> pending{c};
  while (!pending.empty()) {
    TComponent* x = pending.back();
    pending.pop_back();
    x->destroying_ = true;
    pending.insert(pending.end(), x->components_.begin(), x->components_.end());
  }
  // Freeing happens in destructors and deleters, where an exception would
  // end the process; it goes to the application hook and the object is
  // still deleted.
  try {
    c->BeforeDestruction();
  } catch (...) {
    HandleApplicationException();
  }
  delete c;
}

// ------------------------------------------------------------------ TDataModule

void TDataModule::AfterConstruction() {
  try {
    DataModuleCreate();
  } catch (...) {
    HandleApplicationException();
  }
}

void TDataModule::BeforeDestruction() {
  try {
    DataModuleDestroy();
  } catch (...) {
    HandleApplicationException();
  }
}

// ------------------------------------------------- application exception hook

namespace {

std::mutex& HookMutex() {
  static std::mutex mu;
  return mu;
}
ApplicationExceptionHandler& Handler() {
  static ApplicationExceptionHandler handler;
  return handler;
}
ExceptionReportSink& Sink() {
  static ExceptionReportSink sink;
  return sink;
}

void DefaultReport(const std::exception& e) {
  const std::string line = ExceptionClassName(e) + ": " + e.what() + "\n";
  std::fputs(line.c_str(), stderr);
  ExceptionReportSink sink;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    sink = Sink();
  }
  if (sink) {
    try {
      sink("Application", e);
    } catch (...) {
      // A failing report log must not take the application down.
    }
  }
}

void Dispatch(const std::exception& e) {
  ApplicationExceptionHandler handler;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    handler = Handler();
  }
  if (handler) {
    try {
      handler(e);
      return;
    } catch (...) {
      // A handler that fails itself leaves the report to the default.
    }
  }
  DefaultReport(e);
}

}  // namespace

void HandleApplicationException() {
  const std::exception_ptr ep = std::current_exception();
  if (!ep) return;
  try {
    try {
      std::rethrow_exception(ep);
    } catch (const EAbort&) {
      // Silent by definition.
    } catch (const std::exception& e) {
      Dispatch(e);
    } catch (...) {
      const Exception unknown("Unknown exception");
      Dispatch(unknown);
    }
  } catch (...) {
    // Out of memory while reporting: nothing more can be done.
  }
}

void SetApplicationExceptionHandler(ApplicationExceptionHandler handler) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Handler() = std::move(handler);
}

void SetExceptionReportSink(ExceptionReportSink sink) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Sink() = std::move(sink);
}

std::string ExceptionClassName(const std::exception& e) {
  if (const auto* ex = dynamic_cast<const Exception*>(&e)) return ex->ClassName();
  const char* mangled = typeid(e).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  return name;
}
