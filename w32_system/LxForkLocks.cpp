// The fork handlers of the library's process-wide locks.
#include "w32_system/LxForkLocks.h"

#include <unistd.h>

#include <new>

#include "w32_system/LxMutexCSFork.h"

namespace
{

enum class EKind : int { kNone, kRecursive, kPosix, kStdMutex, kRwlock, kHooks };

struct SSlot {
    EKind kind;
    void* lock;
    pthread_mutex_t fresh;
    void (*childReset)();
    SLxForkHooks hooks;
    // Set by the forking thread between prepare and parent or child.
    bool taken;
    bool heldBefore; // a POSIX mutex the forking thread already held
};

// Plain data, zero before any initialiser runs: a lock may register from
// any other static initialiser.
SSlot g_slots[LX_FORK_LOCK_COUNT];

// glibc records the owner's thread id in every kind of mutex. A mutex the
// forking thread holds already must not be waited for: that would be
// waiting for itself.
bool heldByThisThread(const pthread_mutex_t* m)
{
    return m->__data.__owner == gettid();
}

void takePosix(SSlot& s, pthread_mutex_t* m)
{
    s.heldBefore = heldByThisThread(m);
    s.taken = !s.heldBefore && pthread_mutex_lock(m) == 0;
}

pthread_mutex_t* posixOf(const SSlot& s)
{
    return s.kind == EKind::kStdMutex ? static_cast<std::mutex*>(s.lock)->native_handle()
                                      : static_cast<pthread_mutex_t*>(s.lock);
}

void prepareFork()
{
    for (SSlot& s : g_slots) {
        s.taken = s.heldBefore = false;
        switch (s.kind) {
        case EKind::kNone:
            break;
        case EKind::kRecursive:
            s.taken = pthread_mutexCS_lock(static_cast<pthread_mutexCS_t*>(s.lock)) == 0;
            break;
        case EKind::kPosix:
        case EKind::kStdMutex:
            takePosix(s, posixOf(s));
            break;
        case EKind::kRwlock:
            s.taken = pthread_rwlock_wrlock(static_cast<pthread_rwlock_t*>(s.lock)) == 0;
            break;
        case EKind::kHooks:
            s.taken = s.hooks.prepare();
            break;
        }
    }
}

// Released in the reverse order of taking.
void afterForkInParent()
{
    for (int i = LX_FORK_LOCK_COUNT - 1; i >= 0; --i) {
        SSlot& s = g_slots[i];
        if (!s.taken)
            continue;
        switch (s.kind) {
        case EKind::kNone:
            break;
        case EKind::kRecursive:
            pthread_mutexCS_unlock(static_cast<pthread_mutexCS_t*>(s.lock));
            break;
        case EKind::kPosix:
        case EKind::kStdMutex:
            pthread_mutex_unlock(posixOf(s));
            break;
        case EKind::kRwlock:
            pthread_rwlock_unlock(static_cast<pthread_rwlock_t*>(s.lock));
            break;
        case EKind::kHooks:
            s.hooks.parent();
            break;
        }
    }
}

// The child's thread has a thread id of its own, and the owner checks of
// recursive and error-checking mutexes compare with it: so the child makes
// each lock afresh rather than unlocking it.
void afterForkInChild()
{
    for (int i = LX_FORK_LOCK_COUNT - 1; i >= 0; --i) {
        SSlot& s = g_slots[i];
        switch (s.kind) {
        case EKind::kNone:
            break;
        case EKind::kRecursive:
            if (s.taken)
                LX_MutexCSRenewInChild(static_cast<pthread_mutexCS_t*>(s.lock));
            break;
        case EKind::kPosix:
        case EKind::kStdMutex: {
            pthread_mutex_t* m = posixOf(s);
            if (s.taken && s.kind == EKind::kStdMutex)
                new (s.lock) std::mutex;
            else if (s.taken)
                *m = s.fresh;
            else if (s.heldBefore)
                m->__data.__owner = gettid(); // still ours, under our new id
            break;
        }
        case EKind::kRwlock:
            if (s.taken) {
                static const pthread_rwlock_t fresh = PTHREAD_RWLOCK_INITIALIZER;
                *static_cast<pthread_rwlock_t*>(s.lock) = fresh;
            }
            break;
        case EKind::kHooks:
            if (s.taken)
                s.hooks.child();
            break;
        }
    }
    for (const SSlot& s : g_slots)
        if (s.childReset)
            s.childReset();
}

void enter(ELxForkLock order, const SSlot& slot)
{
    static const int registered = pthread_atfork(prepareFork, afterForkInParent, afterForkInChild);
    (void)registered;
    if (order >= 0 && order < LX_FORK_LOCK_COUNT)
        g_slots[order] = slot;
}

} // namespace

void LX_GuardAcrossFork(ELxForkLock order, pthread_mutexCS_t* lock)
{
    LX_GuardAcrossFork(order, lock, nullptr);
}

void LX_GuardAcrossFork(ELxForkLock order, pthread_mutexCS_t* lock, void (*childReset)())
{
    SSlot slot{};
    slot.kind = EKind::kRecursive;
    slot.lock = lock;
    slot.childReset = childReset;
    enter(order, slot);
}

void LX_GuardAcrossFork(ELxForkLock order, pthread_mutex_t* lock, const pthread_mutex_t& fresh,
                        void (*childReset)())
{
    SSlot slot{};
    slot.kind = EKind::kPosix;
    slot.lock = lock;
    slot.fresh = fresh;
    slot.childReset = childReset;
    enter(order, slot);
}

void LX_GuardAcrossFork(ELxForkLock order, std::mutex* lock)
{
    SSlot slot{};
    slot.kind = EKind::kStdMutex;
    slot.lock = lock;
    enter(order, slot);
}

void LX_GuardAcrossFork(ELxForkLock order, pthread_rwlock_t* lock)
{
    SSlot slot{};
    slot.kind = EKind::kRwlock;
    slot.lock = lock;
    enter(order, slot);
}

void LX_GuardAcrossFork(ELxForkLock order, const SLxForkHooks& hooks)
{
    SSlot slot{};
    slot.kind = EKind::kHooks;
    slot.hooks = hooks;
    enter(order, slot);
}
