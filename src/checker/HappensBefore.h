#pragma once

// Tells ThreadSanitizer about hand-offs between threads that pass through Qt's event queue or
// QThread::wait(), whose locks it cannot see because Qt is built without instrumentation.
// Compiles to nothing in other builds.

#if defined(__SANITIZE_THREAD__)
#define QV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_THREAD_SANITIZER 1
#endif
#endif

#ifdef QV_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

// Everything this thread did so far happens before what follows a takeOver() of the same
// address on another thread.
inline void handOff([[maybe_unused]] const void* token)
{
#ifdef QV_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void takeOver([[maybe_unused]] const void* token)
{
#ifdef QV_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#endif
}
