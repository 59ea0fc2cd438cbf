#pragma once
// Runs work that recurses once per level of a bounded tree where there is stack enough for it.
// The trees the core walks are at most a few hundred levels deep, which any ordinary thread's
// stack holds; a thread started with a small stack (Python allows 32 KiB) may not. Such work is
// run on a helper thread with a stack of its own, and the caller waits for it.

#include <cstddef>
#include <exception>
#include <functional>

namespace quarnel {

// Calls `work` on this thread when at least `needed` bytes of its stack are left, and otherwise
// on a new thread with a stack of `needed` bytes and more, waiting for it to end. An exception
// thrown by `work` is rethrown here. `work` must not use state tied to the calling thread.
void run_with_stack(std::size_t needed, const std::function<void()>& work);

// The stack a walk of a tree `depth` levels deep may use: generous per level, so that a change
// of compiler or optimisation cannot make it short.
// (Reading a component object takes about 4 KiB of stack per level when optimised, more in a
// sanitizer build.)
constexpr std::size_t stack_for_depth(int depth) noexcept {
    return std::size_t{64} * 1024 + static_cast<std::size_t>(depth < 0 ? 0 : depth) * 16384;
}

}  // namespace quarnel
