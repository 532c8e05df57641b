// The child's side of a recursive lock across fork().
#pragma once

#include "w32_system/LxMutexCS.h"

// In a child just forked by a thread that held the lock (the fork handlers
// take it): makes the lock afresh, held by the child's thread as deeply as
// the forking thread held it before the handlers took it.
void LX_MutexCSRenewInChild(pthread_mutexCS_t* handle);
