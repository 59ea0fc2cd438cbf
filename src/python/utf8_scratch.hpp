#pragma once
// The UTF-8 form of a str argument that is only read during the call, made into a buffer of the
// thread's that lives from call to call instead of into a new bytes object each time. For the
// small documents the JSON readers mostly see, converting took about as long as reading, most of
// it in allocating the result and in the interpreter's unit-at-a-time encoder.

#include <string_view>

#include "core/code_points.hpp"

namespace quarnel::py {

// The UTF-8 form of `text` (without surrogates, as the Text kind hands it over): an ASCII str
// where it lies, any other in the thread's buffer. Valid until the next call on this thread.
std::string_view utf8_for_reading(const CodePoints& text);

// Gives back the thread's buffer when a large argument left it large.
void trim_utf8_scratch() noexcept;

}  // namespace quarnel::py
