/*
 * Measures the stack left below the current frame and runs the work in place or on a pthread
 * joined before returning, with any exception carried back through a shared Job.
 */
#include "core/base/deep_stack.hpp"

#include <pthread.h>

#include <cstdint>

#include "core/base/error.hpp"

namespace quarnel {

namespace {

// The lowest address of this thread's stack, found once per thread (for the main thread,
// pthread_getattr_np reads /proc, which is slow).
std::uintptr_t stack_low() noexcept {
    thread_local std::uintptr_t low = [] {
        pthread_attr_t attr;
        // Zero marks a bound that could not be found, which sends run_with_stack() to the helper
        // thread.
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::uintptr_t{0};
        void* address = nullptr;
        std::size_t size = 0;
        const int got = pthread_attr_getstack(&attr, &address, &size);
        pthread_attr_destroy(&attr);
        return got == 0 ? reinterpret_cast<std::uintptr_t>(address) : std::uintptr_t{0};
    }();
    return low;
}

struct Job {
    const std::function<void()>* work;
    std::exception_ptr error;
};

void* run_job(void* argument) {
    auto* job = static_cast<Job*>(argument);
    // An exception must not leave a thread's start function, so it is stored for the caller.
    try {
        (*job->work)();
    } catch (...) {
        job->error = std::current_exception();
    }
    return nullptr;
}

}  // namespace

void run_with_stack(std::size_t needed, const std::function<void()>& work) {
    const char marker = 0;
    const auto here = reinterpret_cast<std::uintptr_t>(&marker);
    const std::uintptr_t low = stack_low();
    // The stack grows downwards: with low 0x10000 and here 0x30000, 128 KiB are left. Testing here
    // > low first keeps the unsigned difference from wrapping.
    if (low != 0 && here > low && here - low >= needed) {
        work();
        return;
    }
    Job job{&work, nullptr};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) throw InternalFailure("cannot start a thread for a deep tree");
    pthread_attr_setstacksize(&attr, needed + 256 * 1024);
    pthread_t thread;
    const int started = pthread_create(&thread, &attr, &run_job, &job);
    pthread_attr_destroy(&attr);
    if (started != 0) throw InternalFailure("cannot start a thread for a deep tree");
    // The thread uses job in this frame, so it must end before error is read.
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
}

}  // namespace quarnel
