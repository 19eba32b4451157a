// The forms of QDXMMGUIW live in a library of their own, libqdxguiwforms.so, that the
// library loads the first time an object that shows a window is made, so that a job
// which only fills arrays never maps Qt's widgets and what they pull in. The library
// keeps every factory; a class of the forms is given a record whose objects the forms
// library makes. Start-up steps that need the forms run when it loads. GUI thread.
#pragma once

#include <memory>

#include "ui/framework/com_obj_ex.h"

namespace qdx {

inline constexpr char kGuiwFormsLibrary[] = "libqdxguiwforms.so";
// The forms library's entry points.
inline constexpr char kGuiwFormsCreateEntry[] = "qdxGuiwFormsCreate";
inline constexpr char kGuiwFormsStepEntry[] = "qdxGuiwFormsStep";

// Makes an object of the class named className (the forms library's record of it, as
// Class() names it); null when the forms hold no such class.
using GuiwFormsCreateFn = TQuendrelComObject* (*)(const char* className);
// Starts (start) or stops one of the start-up steps the forms run.
using GuiwFormsStepFn = void (*)(int step, bool start);

// The start-up steps of the forms, in the order of the start-up table.
enum TGuiwFormsStep : int { gfsHelpFolder, gfsHelpHandler, gfsCount };

// An object of the forms' class className, made by the forms library (loaded on first
// use; a failure raises ComError naming the library).
std::unique_ptr<TQuendrelComObject> CreateGuiwFormsObject(const char* className);

// A start-up step of the forms: runs at once when the forms library is loaded, else
// when it loads.
void StartGuiwFormsStep(TGuiwFormsStep step);
// Stops the step when it ran (at library unload, or when the forms library unloads first).
void StopGuiwFormsStep(TGuiwFormsStep step) noexcept;
// Stops every step the forms ran, last first: the forms library's unload.
void StopGuiwFormsSteps() noexcept;

// The record of a forms class T (named as its own Class() names it): its objects come
// from the forms library.
template <typename T>
const TQuendrelComClass& GuiwFormsClassOf(const char* name) {
  static const TQuendrelComClass comClass{name, [] { return CreateGuiwFormsObject(comClass.name); },
                                          [](REFIID iid) { return T::Implements(iid); }};
  return comClass;
}

}  // namespace qdx
