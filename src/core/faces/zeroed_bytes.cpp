/*
 * Allocates, doubles and re-zeroes the buffer behind extend(), keeping size_ + readable_past_
 * within capacity_ so that the subtraction in extend() cannot wrap.
 */
#include "core/faces/zeroed_bytes.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace quarnel {

ZeroedBytes::ZeroedBytes(std::size_t capacity, std::size_t readable_past) : readable_past_(readable_past) {
    if (capacity > std::numeric_limits<std::size_t>::max() - readable_past) throw std::bad_alloc();
    capacity_ = capacity + readable_past;
    if (capacity_ == 0) return;
    data_ = static_cast<std::uint8_t*>(std::calloc(capacity_, 1));
    if (data_ == nullptr) throw std::bad_alloc();
}

ZeroedBytes::~ZeroedBytes() { std::free(data_); }

void ZeroedBytes::shrink(std::size_t size) noexcept {
    // extend() hands these bytes out again without clearing them.
    std::memset(data_ + size, 0, size_ - size);
    size_ = size;
}

void ZeroedBytes::grow(std::size_t count) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    if (count > kMax - size_ - readable_past_) throw std::bad_alloc();
    // With a capacity of 100, 90 bytes used, 8 readable past and 20 wanted, this takes max(118,
    // 200) = 200.
    const std::size_t capacity = std::max(size_ + count + readable_past_, capacity_ > kMax / 2 ? kMax : 2 * capacity_);
    // realloc would leave the added bytes unzeroed.
    auto* const grown = static_cast<std::uint8_t*>(std::calloc(capacity, 1));
    if (grown == nullptr) throw std::bad_alloc();
    if (size_ != 0) std::memcpy(grown, data_, size_);
    // Ends the life of every pointer that data() or extend() gave out before.
    std::free(data_);
    data_ = grown;
    capacity_ = capacity;
}

}  // namespace quarnel
