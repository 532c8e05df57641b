// Work at the end of each thread, without a thread_local object that has a
// destructor: the C library registers such a destructor on a thread's first
// use of the object with a block of the heap, and ends the process when the
// heap refuses it. A key of the threads library needs no block for the
// first keys of a thread, and reports a refusal instead.
#pragma once

#include <pthread.h>

namespace lxthread
{

// One kind of end-of-thread work. Define it at namespace scope, so that it
// is made when the library loads; it gives its key back when the library
// unloads (threads still running then skip the work).
class CLxThreadEnd
{
  public:
    explicit CLxThreadEnd(void (*end)(void* value));
    ~CLxThreadEnd();
    CLxThreadEnd(const CLxThreadEnd&) = delete;
    CLxThreadEnd& operator=(const CLxThreadEnd&) = delete;

    // end(value) runs when the calling thread ends (value not null);
    // false when it cannot be arranged, and nothing then runs. Arming again
    // replaces the value. The process's first thread ends without it.
    bool Arm(void* value);

  private:
    pthread_key_t m_key;
    bool m_made; // zero before the library's initialisers run
};

} // namespace lxthread
