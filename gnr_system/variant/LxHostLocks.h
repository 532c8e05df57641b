// The locks a host may hold while it calls the library: the list lock
// (CLxListVariantLock) and the string classes' lock. They come before
// every lock of the library (LxForkLocks.h), so a lock of the library under
// which strings or lists are used, copied or freed is taken only with both
// held: hold a CLxHostLocks for the scope first. A thread that holds them
// already takes them once more (both are re-entrant).
#pragma once

#include "gnr_system/string/LxString.h"
#include "gnr_system/variant/LxListVariant.h"

class CLxHostLocks
{
  public:
    CLxHostLocks()
    {
        CLxListVariant::Lock();
        pthread_mutexCS_lock(&CLxWORMLock_CS::ms_worm_cs);
    }
    ~CLxHostLocks()
    {
        pthread_mutexCS_unlock(&CLxWORMLock_CS::ms_worm_cs);
        CLxListVariant::UnLock();
    }
    CLxHostLocks(const CLxHostLocks&) = delete;
    CLxHostLocks& operator=(const CLxHostLocks&) = delete;
};
