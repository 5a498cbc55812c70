#pragma once
// Clang's thread-safety annotations, and a mutex and locks that carry them, so that a build with
// clang and -Wthread-safety checks at compile time that what a header says a lock guards is only
// touched with the lock held. Under other compilers the annotations are nothing, and the types are
// the standard ones with the same cost.
//
//   Mutex mutex;
//   int count LUDREL_GUARDED_BY(mutex) = 0;
//   void bump() LUDREL_EXCLUDES(mutex) { MutexLock lock(mutex); ++count; }
//
// UniqueMutexLock stands for std::unique_lock (it may be let go and taken again, and a
// ConditionVariable waits on it).

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define LUDREL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define LUDREL_THREAD_ANNOTATION(x)
#endif

#define LUDREL_CAPABILITY(name) LUDREL_THREAD_ANNOTATION(capability(name))
#define LUDREL_SCOPED_CAPABILITY LUDREL_THREAD_ANNOTATION(scoped_lockable)
#define LUDREL_GUARDED_BY(m) LUDREL_THREAD_ANNOTATION(guarded_by(m))
#define LUDREL_PT_GUARDED_BY(m) LUDREL_THREAD_ANNOTATION(pt_guarded_by(m))
#define LUDREL_REQUIRES(...) LUDREL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define LUDREL_ACQUIRE(...) LUDREL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define LUDREL_RELEASE(...) LUDREL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define LUDREL_TRY_ACQUIRE(...) LUDREL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define LUDREL_EXCLUDES(...) LUDREL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define LUDREL_RETURN_CAPABILITY(x) LUDREL_THREAD_ANNOTATION(lock_returned(x))
#define LUDREL_NO_THREAD_SAFETY_ANALYSIS LUDREL_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace ludrel {

// std::mutex, as a capability.
class LUDREL_CAPABILITY("mutex") Mutex {
public:
    void lock() LUDREL_ACQUIRE() { m_.lock(); }
    void unlock() LUDREL_RELEASE() { m_.unlock(); }
    bool try_lock() LUDREL_TRY_ACQUIRE(true) { return m_.try_lock(); }

private:
    friend class UniqueMutexLock;
    std::mutex m_;
};

// std::lock_guard over a Mutex.
class LUDREL_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& m) LUDREL_ACQUIRE(m) : m_(m) { m_.lock(); }
    ~MutexLock() LUDREL_RELEASE() { m_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_;
};

// std::unique_lock over a Mutex: held from construction, let go by unlock(), taken again by lock().
class LUDREL_SCOPED_CAPABILITY UniqueMutexLock {
public:
    explicit UniqueMutexLock(Mutex& m) LUDREL_ACQUIRE(m) : lock_(m.m_) {}
    ~UniqueMutexLock() LUDREL_RELEASE() = default;
    UniqueMutexLock(const UniqueMutexLock&) = delete;
    UniqueMutexLock& operator=(const UniqueMutexLock&) = delete;

    void lock() LUDREL_ACQUIRE() { lock_.lock(); }
    void unlock() LUDREL_RELEASE() { lock_.unlock(); }

    // For ConditionVariable.
    std::unique_lock<std::mutex>& native() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

// std::condition_variable waiting on a UniqueMutexLock; the lock is held again when a wait returns.
class ConditionVariable {
public:
    void notify_one() noexcept { cv_.notify_one(); }
    void notify_all() noexcept { cv_.notify_all(); }
    void wait(UniqueMutexLock& lock) { cv_.wait(lock.native()); }
    template <class Predicate>
    void wait(UniqueMutexLock& lock, Predicate ready) {
        cv_.wait(lock.native(), std::move(ready));
    }
    template <class Duration, class Predicate>
    bool wait_for(UniqueMutexLock& lock, const Duration& d, Predicate ready) {
        return cv_.wait_for(lock.native(), d, std::move(ready));
    }

private:
    std::condition_variable cv_;
};

}  // namespace ludrel
