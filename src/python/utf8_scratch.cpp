#include "python/utf8_scratch.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/base/ascii_blocks.hpp"
#include "core/base/code_scan.hpp"
#include "core/base/utf8.hpp"
#include "python/frame.hpp"

namespace quarnel::py {
namespace {

// Above this the buffer is given back after the call rather than kept for the next one.
constexpr std::size_t kKeptBytes = std::size_t{1} << 20;
// Room past the largest UTF-8 form: a block step stores a whole block of bytes where fewer may
// count.
constexpr std::size_t kSlackBytes = 16;

struct Scratch {
    std::unique_ptr<char[]> data;  // not cleared: every byte read is written first
    std::size_t capacity = 0;
};

thread_local Scratch t_scratch;

// Room for `bytes` in the thread's buffer, which `scratch` is (each access to a thread's variable
// of a shared module is a call, so each function makes one).
char* reserve(Scratch& scratch, std::size_t bytes) {
    if (scratch.capacity < bytes) {
        scratch.data.reset();  // the old buffer goes before the new one is made
        scratch.capacity = 0;
        scratch.data.reset(new char[bytes]);
        scratch.capacity = bytes;
    }
    return scratch.data.get();
}

// The code points as UTF-8, written where `room(bytes)` says, which must have room for the
// largest form; `surrogates` says whether there were any.
template <class Room>
std::string_view encode(const CodePoints& text, Room&& room, bool& surrogates) {
    return with_units(text, [&](auto units) -> std::string_view {
        using Unit = typename decltype(units)::element_type;
        char* const out = room(units.size() * kMaxUtf8PerUnit<Unit> + kSlackBytes);
        return {out, static_cast<std::size_t>(put_utf8(units, out, surrogates) - out)};
    });
}

// utf8_into_scratch, also when there are surrogates: `surrogates` says whether there were.
std::string_view convert_into_scratch(const CodePoints& text, bool& surrogates, bool& left_large) {
    Scratch& scratch = t_scratch;
    const std::string_view utf8 = encode(text, [&](std::size_t bytes) { return reserve(scratch, bytes); }, surrogates);
    left_large = scratch.capacity > kKeptBytes;
    return utf8;
}

}  // namespace

std::optional<std::string_view> utf8_into_scratch(const CodePoints& text, bool& left_large) {
    bool surrogates = false;
    const std::string_view utf8 = convert_into_scratch(text, surrogates, left_large);
    if (surrogates) return std::nullopt;
    return utf8;
}

std::string_view utf8_for_reading(const CodePoints& text) {
    const std::string_view one_byte(static_cast<const char*>(text.data), text.length);
    if (text.width == 1 && scan::ascii_run(one_byte, 0) == one_byte.size()) return one_byte;
    // Not reached with surrogates for text of the Text kind; anywhere else they become U+FFFD.
    bool surrogates = false;
    bool left_large = false;
    return convert_into_scratch(text, surrogates, left_large);
}

std::optional<std::string_view> str_as_utf8(PyObject* str, std::string& buffer) {
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(str) < 0) return std::nullopt;
#endif
    const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
    if (PyUnicode_IS_ASCII(str)) return std::string_view(static_cast<const char*>(PyUnicode_DATA(str)), length);
    const CodePoints text{PyUnicode_DATA(str), length, static_cast<unsigned>(PyUnicode_KIND(str))};
    bool surrogates = false;
    const std::string_view utf8 = encode(text, [&](std::size_t bytes) {
        // Grown only, never shrunk: the bytes past the form are not read, and clearing them
        // again for every string would cost as much as encoding it.
        if (buffer.size() < bytes) buffer.resize(bytes);
        return buffer.data();
    }, surrogates);
    if (!surrogates) return utf8;
    raise_encode_error(str);
    return std::nullopt;
}

void trim_utf8_scratch() noexcept {
    Scratch& scratch = t_scratch;
    if (scratch.capacity > kKeptBytes) {
        scratch.data.reset();
        scratch.capacity = 0;
    }
}

}  // namespace quarnel::py
