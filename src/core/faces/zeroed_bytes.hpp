#pragma once
// ZeroedBytes: memory that comes zeroed from the system, for bitmaps the rasterizer writes only
// where the outline covers.

#include <cstddef>
#include <cstdint>

namespace quarnel {

// Bytes appended at the end, every byte gained zero: the bitmaps of many glyphs one after
// another, none of them cleared before it is drawn. The bytes past size() are kept zero up to
// the capacity, so that the zeroed memory the system hands out serves them, and at least
// `readable_past` of them always follow the last byte, for readers that load whole words. Not
// copyable.
class ZeroedBytes {
public:
    ZeroedBytes(std::size_t capacity, std::size_t readable_past);
    ~ZeroedBytes();
    ZeroedBytes(const ZeroedBytes&) = delete;
    ZeroedBytes& operator=(const ZeroedBytes&) = delete;

    std::uint8_t* data() noexcept { return data_; }
    const std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    // Appends `count` zero bytes and returns the first of them. Throws std::bad_alloc.
    std::uint8_t* extend(std::size_t count) {
        if (count > capacity_ - size_ - readable_past_) grow(count);
        std::uint8_t* const first = data_ + size_;
        size_ += count;
        return first;
    }
    // Drops the bytes from `size` on (at most size()), zero again.
    void shrink(std::size_t size) noexcept;

private:
    void grow(std::size_t count);

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t readable_past_ = 0;
};

}  // namespace quarnel
