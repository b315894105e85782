/*
 * Keeps the application component and the message box hook in function-local statics, built on
 * first use. MessageBox asks the hook when one is set and otherwise writes to standard error.
 */
#include "platform/vcl/controls/Forms.h"

#include <cstdio>
#include <memory>

namespace {

ComponentPtr<TComponent>& ApplicationSlot() {
  static ComponentPtr<TComponent> app = CreateOwnerless<TComponent>();
  return app;
}

TMessageBoxHook& Hook() {
  static TMessageBoxHook hook;
  return hook;
}

}  // namespace

TComponent* Application() { return ApplicationSlot().get(); }

void FreeApplicationComponents() {
  // The count is read again on each turn, because freeing one component may free others.
  TComponent* app = Application();
  while (app->ComponentCount() > 0) FreeComponent(app->Components(app->ComponentCount() - 1));
}

int MessageBox(const std::string& Text, const std::string& Caption, int Flags) {
  if (Hook()) return Hook()(Text, Caption, Flags);
  std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
  return IDOK;
}

void SetMessageBoxHook(TMessageBoxHook hook) { Hook() = std::move(hook); }
