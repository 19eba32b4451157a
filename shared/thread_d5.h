// TThreadD5: a worker thread whose synchronised calls and end notice run on the thread
// that created the first live worker, through that thread's hidden "TThreadWindow".
// That thread only has to serve its messages for workers to make progress, which is
// all a library inside a host whose main loop knows nothing of it can ask for.
// A worker object is driven by its creator; the body runs on the worker thread.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "platform/base/types.h"
#include "platform/win/window.h"

namespace qdx {

class TThreadD5 {
 public:
  using TThreadMethod = std::function<void()>;
  using TNotifyEvent = std::function<void(TThreadD5* sender)>;

  // Registers with the thread window and creates the thread suspended: C++ cannot run a
  // virtual body before the derived constructor has finished, so Resume starts it.
  TThreadD5();
  // Terminates and waits for a running body and its end notice, releases a
  // never-started thread, then unregisters from the thread window. A derived class
  // whose body uses its own members calls TerminateAndWait() first in its destructor.
  virtual ~TThreadD5();
  TThreadD5(const TThreadD5&) = delete;
  TThreadD5& operator=(const TThreadD5&) = delete;

  void Resume();
  // Hands the worker to its thread, which frees it after its end notice.
  static void ResumeDetached(std::unique_ptr<TThreadD5> worker);
  // Sets the terminate flag; the body decides when to look at it.
  void Terminate();
  // Waits until the thread has ended and returns its exit code. On a thread with a
  // message queue, messages sent to its windows are served meanwhile, so a worker
  // blocked in Synchronize on this thread can finish.
  DWORD WaitFor();
  void TerminateAndWait();

  bool Suspended() const { return m_suspended; }
  bool Finished() const { return m_finished; }
  bool FreeOnTerminate() const { return m_freeOnTerminate; }
  void SetFreeOnTerminate(bool value) { m_freeOnTerminate = value; }
  DWORD ThreadID() const;
  // An exception that escaped Execute, else null.
  std::exception_ptr FatalException() const { return m_fatalException; }

  // The end notice, run through Synchronize with the worker as sender; may be empty.
  TNotifyEvent OnTerminate;

 protected:
  virtual void Execute() = 0;
  virtual void DoTerminate();
  // Runs method on the thread window's thread and returns when it has run; an
  // exception it raised is raised again here, the same object.
  void Synchronize(const TThreadMethod& method);
  bool Terminated() const { return m_terminated; }
  DWORD ReturnValue() const { return m_returnValue; }
  void SetReturnValue(DWORD value) { m_returnValue = value; }

 private:
  struct Control;
  static void threadProc(TThreadD5* self, std::shared_ptr<Control> control);
  friend struct ThreadWindowAccess;

  std::shared_ptr<Control> m_control;
  HWND m_threadWindow = nullptr;  // the thread window this worker registered with
  std::atomic<bool> m_terminated{false};
  std::atomic<bool> m_suspended{true};
  std::atomic<bool> m_finished{false};
  std::atomic<bool> m_freeOnTerminate{false};
  std::atomic<DWORD> m_returnValue{0};
  std::exception_ptr m_fatalException;
  TThreadMethod m_method;
  std::exception_ptr m_synchronizeException;
};

// Library unload: destroys the thread window when it still exists (on its thread).
void FinalizeThreadWindow();

// For tests: the current thread window and worker count of this library.
HWND ThreadWindowForTesting();
int ThreadWorkerCountForTesting();

}  // namespace qdx
