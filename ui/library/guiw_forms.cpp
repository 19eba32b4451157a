#include "ui/library/guiw_forms.h"

#include <mutex>

#include "platform/com/com_error.h"
#include "platform/win/library_loader.h"

namespace qdx {
namespace {

struct FormsState {
  std::recursive_mutex lock;  // a step's action may make objects of the forms
  GuiwFormsCreateFn create = nullptr;
  GuiwFormsStepFn step = nullptr;
  bool requested[gfsCount] = {};
  bool running[gfsCount] = {};
};

FormsState& forms() {
  static FormsState state;
  return state;
}

void runStep(FormsState& s, int step) {
  s.step(step, true);
  s.running[step] = true;
}

// Loads the forms library once and runs the steps asked for so far, in table order.
FormsState& loadedForms() {
  FormsState& s = forms();
  std::lock_guard lock(s.lock);
  if (!s.create) {
    const LibraryEntries library(platformLibraryPath(kGuiwFormsLibrary), "forms library");
    GuiwFormsStepFn step = nullptr;
    GuiwFormsCreateFn create = nullptr;
    library.bind(step, kGuiwFormsStepEntry);
    library.bind(create, kGuiwFormsCreateEntry);
    s.step = step;
    s.create = create;
    for (int i = 0; i < gfsCount; ++i)
      if (s.requested[i] && !s.running[i]) runStep(s, i);
  }
  return s;
}

}  // namespace

std::unique_ptr<TQuendrelComObject> CreateGuiwFormsObject(const char* className) {
  std::unique_ptr<TQuendrelComObject> object(loadedForms().create(className));
  if (!object) throw ComError(E_FAIL, u"The forms library made no object.");
  return object;
}

void StartGuiwFormsStep(TGuiwFormsStep step) {
  FormsState& s = forms();
  std::lock_guard lock(s.lock);
  s.requested[step] = true;
  if (s.create && !s.running[step]) runStep(s, step);
}

void StopGuiwFormsStep(TGuiwFormsStep step) noexcept {
  FormsState& s = forms();
  std::lock_guard lock(s.lock);
  s.requested[step] = false;
  if (!s.running[step]) return;
  s.running[step] = false;
  s.step(step, false);
}

void StopGuiwFormsSteps() noexcept {
  FormsState& s = forms();
  std::lock_guard lock(s.lock);
  for (int i = gfsCount - 1; i >= 0; --i) {
    if (!s.running[i]) continue;
    s.running[i] = false;
    s.step(i, false);
  }
}

}  // namespace qdx
