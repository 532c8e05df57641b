// The library's process-wide locks across fork().
//
// A child process has one thread: a lock that another thread of the parent
// held at the fork would stay taken in it for good. So the forking thread
// takes every lock listed here before the fork, in the order below, and
// after it the parent releases them and the child makes them afresh (still
// held by its one thread where that thread held them before the fork). Each
// file registers its own locks from a static initialiser; the handlers are
// registered once, with the first lock. Every lock of static storage is
// registered: tests/layer_checks/fork_locks.py fails the suite otherwise.
#pragma once

#include <pthread.h>

#include <mutex>

#include "w32_system/LxMutexCS.h"

// The order in which the library nests its locks, outermost first: code
// that holds one of them may take a later one, never an earlier one. The
// fork handlers take them in this order.
//
// The first two are the locks a host may hold (CLxListVariantLock and the
// string classes' lock) and call the library under, so they come before
// every lock of the library: a lock under which strings or lists are used
// is taken only with both of them held already (CLxHostLocks in
// gnr_system), the others never take them.
enum ELxForkLock : int {
    LX_FORK_LIST_VARIANTS,       // list variants (hosts may hold it)
    LX_FORK_STRING_MEMBERS,      // every member of the string classes (hosts may hold it)
    LX_FORK_FRAME_CACHE,         // document reader: the frame cache
    LX_FORK_BLEND_CACHES,        // picture memory: the colour blends' tables
    LX_FORK_QX2_FORMATS,         // the QX2 openers' format objects (made under it)
    LX_FORK_CLASS_REGISTRY,      // class library: the class catalog
    LX_FORK_RUN_TYPES,           // the variant run-type registry
    LX_FORK_PROBE_CATALOGUE,     // the fluorescent-probe catalogue
    LX_FORK_LOCALE_STATISTICS,   // message catalogs: lookup statistics
    LX_FORK_TRANSLATION_KEYS,    // message catalogs: the kept keys
    LX_FORK_DATE_FORMATS,        // the date formats' override
    LX_FORK_NARROW_STRING_COUNT, // the reference counts of narrow buffers
    LX_FORK_WIDE_STRING_COUNT,   // the reference counts of wide buffers
    LX_FORK_TIMER_TABLE,         // platform: the timer table
    LX_FORK_ASYNC_REQUESTS,      // the asynchronous requests' worker set
    LX_FORK_ASYNC_STEPS,         // the asynchronous requests' step count
    LX_FORK_TIME_CALIBRATION,    // the time-stamp counter's calibration
    LX_FORK_TRACE_WINDOW,        // the tracing window's framework
    LX_FORK_TRACE,               // trace records
    LX_FORK_DEBUG_SINKS,         // the debugger output's listeners
    LX_FORK_TRACE_WINDOW_LINES,  // the tracing window's lines
    LX_FORK_LOG_FILE,            // the log file (its own lock is taken under this one)
    LX_FORK_STORAGE_FOLDER,      // the storage folder's name
    LX_FORK_NUMBER_LOCALE,       // the number format's override
    LX_FORK_HTJ2K_PROGRAM,       // the HTJ2K decoder program's override
    LX_FORK_JP2_KEPT_DECODERS,   // JPEG 2000 readers: the decoders kept from opens
    LX_FORK_FILE_VIEWS,          // mapped file views
    LX_FORK_PARTIAL_FILES,       // the partial files this process made
    LX_FORK_SPARE_MAPPINGS,      // working memory: the mappings given back (held for nothing else)
    LX_FORK_LOCAL_TIME,          // the C library's local-time calls (held for nothing else)
    LX_FORK_LOCK_CREATION,       // creation of statically initialised locks
    LX_FORK_LOCK_COUNT
};

// Hooks for state that is more than one lock. prepare takes what it needs
// and returns whether it did; parent and child run only when it did. The
// child hook may also drop what belongs to threads the child does not have.
struct SLxForkHooks {
    bool (*prepare)();
    void (*parent)();
    void (*child)();
};

// A recursive lock of the library.
void LX_GuardAcrossFork(ELxForkLock order, pthread_mutexCS_t* lock);
// A plain or error-checking POSIX mutex; `fresh` is its static initialiser,
// which the child copies over it. childReset, when given, runs in the child
// after every lock is free again.
void LX_GuardAcrossFork(ELxForkLock order, pthread_mutex_t* lock, const pthread_mutex_t& fresh,
                        void (*childReset)() = nullptr);
void LX_GuardAcrossFork(ELxForkLock order, std::mutex* lock);
// A reader-writer lock initialised with PTHREAD_RWLOCK_INITIALIZER; the
// forking thread must not hold it.
void LX_GuardAcrossFork(ELxForkLock order, pthread_rwlock_t* lock);
void LX_GuardAcrossFork(ELxForkLock order, const SLxForkHooks& hooks);
// A recursive lock with a reset of the child.
void LX_GuardAcrossFork(ELxForkLock order, pthread_mutexCS_t* lock, void (*childReset)());

// Registers at static initialisation: `const CLxForkGuard guard(order, lock);`.
class CLxForkGuard
{
  public:
    template <class... Args> explicit CLxForkGuard(Args&&... args)
    {
        LX_GuardAcrossFork(static_cast<Args&&>(args)...);
    }
};
