// A component's text with legacy codes, by the rule a read chooses.

#include "core/base/code_scan.hpp"
#include "core/component/component.hpp"
#include "core/text/legacy_codes.hpp"
#include "core/text/legacy_options.hpp"

namespace quarnel {

// The pieces the legacy reader would make are written straight into the spans, and taken back
// when none has a colour of its own, so that the text is kept whole.
void append_with_inheritance(std::string_view text, PackedColor color, std::uint8_t style, SpanStore& spans) {
    if (scan::find(text, kSectionSignUtf8, 0) == std::string_view::npos) {
        if (!text.empty()) spans.append(text, color, style);
        return;
    }
    const std::size_t spans_before = spans.size();
    const std::size_t bytes_before = spans.text().size();
    PackedColor code_color = 0;  // what the codes read so far give, as the legacy reader reads them
    std::uint8_t code_style = 0;
    bool any_color = false;
    std::size_t run_start = 0;
    const auto end_run = [&](std::size_t run_end) {
        if (run_end == run_start) return;
        spans.append(text.substr(run_start, run_end - run_start), code_color != 0 ? code_color : color,
                     static_cast<std::uint8_t>(code_style | style));
        any_color |= code_color != 0;
    };
    for_each_legacy_code(text, [&](const LegacyCode& code) {
        if (!code.code) return;  // a final "§" has no code character and stays in the text
        end_run(code.sign);
        run_start = code.end;
        apply_legacy_code(*code.code, code_color, code_style);
    });
    end_run(text.size());
    if (!any_color) {
        spans.truncate(spans_before, bytes_before);
        spans.append(text, color, style);
    }
}


void push_component_text(std::string_view text, std::optional<TextColor> color, Style style,
                         SpanStore& spans, const ComponentOptions& options) {
    if (options.game_codes) {
        push_text_as_drawn(text, color, style, spans);
    } else {
        push_text_with_inheritance(text, color, style, spans);
    }
}

void push_text_with_inheritance(std::string_view text, std::optional<TextColor> color, Style style,
                                SpanStore& spans) {
    append_with_inheritance(text, pack(color), style.bits(), spans);
}

}  // namespace quarnel
