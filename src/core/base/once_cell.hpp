#pragma once
// A one-time cell: empty until a maker succeeds, then holding that value for good.
//
// The first user of an empty cell runs the maker while other users wait; if the maker throws,
// the cell stays empty, the exception goes to that user and the next user (a waiting one, say)
// runs the maker again. Once the cell is set, reaching the value is one acquire load.
//
// These are std::call_once's semantics, built on a mutex because whether libstdc++'s call_once
// (over pthread_once) recovers from a throwing callable for waiting threads depends on the
// platform.

#include <atomic>
#include <memory>
#include <mutex>

namespace quarnel {

template <class T>
class OnceCell {
public:
    constexpr OnceCell() noexcept = default;
    OnceCell(const OnceCell&) = delete;
    OnceCell& operator=(const OnceCell&) = delete;
    ~OnceCell() { delete value_.load(std::memory_order_relaxed); }

    // The value, made first by `make()` (returning std::unique_ptr<T>) if the cell is empty.
    // The reference is valid as long as the cell.
    template <class Make>
    const T& get(Make&& make) const {
        if (const T* value = value_.load(std::memory_order_acquire)) return *value;
        return fill(make);
    }

private:
    template <class Make>
    const T& fill(Make& make) const {
        std::lock_guard lock(mutex_);
        if (const T* value = value_.load(std::memory_order_relaxed)) return *value;
        std::unique_ptr<T> made = make();
        const T* value = made.release();
        value_.store(value, std::memory_order_release);
        return *value;
    }

    mutable std::mutex mutex_;
    mutable std::atomic<const T*> value_{nullptr};  // owned
};

}  // namespace quarnel
