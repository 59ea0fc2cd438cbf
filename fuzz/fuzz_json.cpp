// The JSON component reader on arbitrary bytes, and the JSON, HTML and terminal writers on
// whatever it reads.

#include <cstddef>
#include <cstdint>

#include "fuzz_checks.hpp"

using namespace quarnel;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = try_parse_json_component(text);
    if (const auto* error = std::get_if<ParseError>(&result)) {
        require(error->message.find(" at line ") != std::string::npos, "a fault names its position");
        return 0;
    }
    const std::vector<Span>& spans = std::get<Quarnel>(result).spans();
    for (const Span& span : spans) require(fuzz::is_valid_utf8(span.text), "span texts are UTF-8");
    fuzz::check_json_round_trip(spans);
    fuzz::check_markup(spans);
    return 0;
}
