#pragma once
// The UTF-8 form of a str argument that is only read during the call, made into a buffer of the
// thread's that lives from call to call instead of into a new bytes object each time. For the
// small documents the JSON readers mostly see, converting took about as long as reading, most of
// it in allocating the result and in the interpreter's unit-at-a-time encoder.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/base/code_points.hpp"

namespace quarnel::py {

// The UTF-8 form of code points of any width, surrogates looked for in the same pass: in the
// thread's buffer, valid until the next call on this thread; nothing when there is a surrogate.
// `left_large` says whether the buffer is now larger than is kept from call to call, so that
// trim_utf8_scratch has something to do.
std::optional<std::string_view> utf8_into_scratch(const CodePoints& text, bool& left_large);

// The UTF-8 form of `text` (without surrogates, as the Text kind hands it over): an ASCII str
// where it lies, any other in the thread's buffer. Valid until the next call on this thread.
std::string_view utf8_for_reading(const CodePoints& text);

// Gives back the thread's buffer when a large argument left it large.
void trim_utf8_scratch() noexcept;

// The UTF-8 form of a str (or subclass) to read while the str lives and `buffer` is unchanged,
// made without asking the interpreter, which would keep a copy attached to the str for the rest of
// its life: an ASCII str's own characters, any other's encoded into `buffer`. Nothing, with the
// interpreter's UnicodeEncodeError set, for a str holding a lone surrogate.
std::optional<std::string_view> str_as_utf8(PyObject* str, std::string& buffer);

// utf8_for_reading for the length of a scope, then trim_utf8_scratch, which only a converted str
// needs: an ASCII str, read where it lies, costs no access to the thread's buffer at all.
class Utf8ForReading {
public:
    explicit Utf8ForReading(const CodePoints& text) : utf8_(utf8_for_reading(text)), converted_(utf8_.data() != text.data) {}
    Utf8ForReading(const Utf8ForReading&) = delete;
    Utf8ForReading& operator=(const Utf8ForReading&) = delete;
    ~Utf8ForReading() {
        if (converted_) trim_utf8_scratch();
    }

    std::string_view view() const noexcept { return utf8_; }

private:
    std::string_view utf8_;
    bool converted_;
};

}  // namespace quarnel::py
