// TWordWatchDogThread: one per engine object, from its creation to its end. Every
// interval it looks at Word's windows and brings forward a Word dialog that popped
// up hidden behind the engine. It touches no engine state.
#pragma once

#include "shared/word_watch_dog.h"

namespace qdx::engine {

class TWordWatchDogThread final : public TCustomWordWatchDogThread {
 public:
  TWordWatchDogThread();
  ~TWordWatchDogThread() override;
  // Terminates the loop and waits for the thread.
  void Stop();

 protected:
  void Execute() override;
};

}  // namespace qdx::engine
