// TThreadD5: a worker thread whose synchronised calls and end notice run on the thread
// that created the first live worker, through that thread's hidden "TThreadWindow".
// That thread only has to serve its messages for workers to make progress, which is
// all a library inside a host whose main loop knows nothing of it can ask for.
// A worker object is driven by its creator; the body runs on the worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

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
  // Names the thread of a worker handed over by ResumeDetached until it is joined;
  // unlike the worker, which frees itself, the name stays valid (0 names none).
  using DetachedId = std::uint64_t;
  // Hands the worker to its thread, which frees it after its end notice. The library
  // keeps the thread until JoinDetached or CancelAndJoinDetached joins it, or the next
  // ResumeDetached finds it ended; at unload or exit CancelAndJoinDetached stops it.
  static DetachedId ResumeDetached(std::unique_ptr<TThreadD5> worker);
  // Library unload and process exit: asks every worker still running detached to
  // stop, interrupts the call its body waits in, serves its end notice if it is sent
  // to this thread and joins its thread, so that no code of the library runs after.
  static void CancelAndJoinDetached();
  // The same for one detached worker, from the thread that owns it.
  static void CancelAndJoinDetached(DetachedId id);
  // Waits until one detached worker's thread has ended, serving its end notice if it
  // is sent to this thread, and joins it, so that nothing of the worker runs after.
  // Nothing happens when it has been joined already. Inside the worker's own
  // synchronised call, which the worker waits for, it cannot: false.
  static bool JoinDetached(DetachedId id);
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
  // Called from another thread once the terminate flag is set, to end a call the body
  // blocks in (a request on the wire); the body then sees Terminated().
  virtual void Interrupt() {}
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
  friend struct DetachedThreads;

  std::shared_ptr<Control> m_control;
  std::thread m_thread;           // handed to the library's detached list by ResumeDetached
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

// For tests: while set, creating a worker fails as it does when the system has no
// thread to give.
void FailThreadCreationForTesting(bool fail);

// For tests: the current thread window and worker count of this library, and the
// number of detached workers' threads it has not joined yet.
HWND ThreadWindowForTesting();
int ThreadWorkerCountForTesting();
int DetachedThreadCountForTesting();

}  // namespace qdx
