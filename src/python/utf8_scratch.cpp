#include "python/utf8_scratch.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "core/ascii_blocks.hpp"

namespace quarnel::py {
namespace {

// Above this the buffer is given back after the call rather than kept for the next one.
constexpr std::size_t kKeptBytes = std::size_t{1} << 20;

struct Scratch {
    std::unique_ptr<char[]> data;  // not cleared: every byte read is written first
    std::size_t capacity = 0;
};

thread_local Scratch t_scratch;

char* reserve(std::size_t bytes) {
    if (t_scratch.capacity < bytes) {
        t_scratch.data.reset();  // the old buffer goes before the new one is made
        t_scratch.capacity = 0;
        t_scratch.data.reset(new char[bytes]);
        t_scratch.capacity = bytes;
    }
    return t_scratch.data.get();
}

bool is_ascii(std::span<const std::uint8_t> units) noexcept {
    unsigned any = 0;
    for (const std::uint8_t unit : units) any |= unit;  // no branch, so that it vectorises
    return any < 0x80;
}

}  // namespace

std::string_view utf8_for_reading(const CodePoints& text) {
    return with_units(text, [](auto units) -> std::string_view {
        using Unit = typename decltype(units)::element_type;
        if constexpr (sizeof(Unit) == 1) {
            if (is_ascii(units)) return {reinterpret_cast<const char*>(units.data()), units.size()};
        }
        char* const out = reserve(units.size() * kMaxUtf8PerUnit<Unit>);
        return {out, static_cast<std::size_t>(put_utf8(units, out) - out)};
    });
}

void trim_utf8_scratch() noexcept {
    if (t_scratch.capacity > kKeptBytes) {
        t_scratch.data.reset();
        t_scratch.capacity = 0;
    }
}

}  // namespace quarnel::py
