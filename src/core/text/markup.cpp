#include "core/text/markup.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/utf8.hpp"

namespace quarnel {
namespace {

// Room for one span's opening and closing markup, so that most outputs allocate once.
constexpr std::size_t kMarkupPerSpan = 96;

std::size_t estimated_size(SpanRange spans) noexcept {
    return spans.text().size() + spans.size() * kMarkupPerSpan;
}

void append_decimal(std::string& out, std::uint8_t v) {
    char digits[3];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
}

// --- HTML ------------------------------------------------------------------------------------

bool is_plain(const SpanView& s) noexcept { return !s.color && s.style == Style{}; }

void append_html_text(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '\n': out += "<br>"; break;
            default: out.push_back(c);
        }
    }
}

// Writes the style attribute's declarations, each introduced by ` style="` for the first and ";"
// for the others; closes the attribute when one was opened.
void append_html_style(std::string& out, const SpanView& s) {
    bool opened = false;
    const auto declare = [&](std::string_view declaration) {
        out += opened ? ";" : " style=\"";
        opened = true;
        out += declaration;
    };
    if (s.color) {
        declare("color:#");
        append_hex(out, s.color->rgb(), HexCase::Lower);
    }
    // Flags sharing a property (the two decorations) join into one declaration.
    std::string_view property;
    for_each_style_flag([&](const StyleFlag& flag) {
        if (!(s.style.has(flag.bit)) || flag.css_declaration.empty()) return;
        if (flag.css_property == property) {
            out.push_back(' ');
            out += flag.css_declaration.substr(property.size() + 1);  // the value after the ':'
        } else {
            declare(flag.css_declaration);
            property = flag.css_property;
        }
    });
    if (opened) out.push_back('"');
}

// What of a span's extras the page shows: a link for an open_url event with an http or https
// URL (any other scheme, javascript: among them, is never a link), a title for a show_text
// hover, and a data attribute for an insertion.
struct HtmlExtras {
    const std::string* link = nullptr;
    std::optional<std::string> title;
    const std::string* insertion = nullptr;
    bool any() const noexcept { return link || title || insertion; }
};

// The last hover's title: the spans of one component share their extras, so each hover text is
// flattened once however many spans show it.
struct TitleCache {
    const HoverEvent* hover = nullptr;
    std::string title;
};

HtmlExtras html_extras(const SpanView& s, TitleCache& cache) {
    HtmlExtras h;
    if (s.extras == nullptr) return h;
    const SpanExtras& e = *s.extras;
    if (e.click && e.click->action == ClickAction::OpenUrl && is_allowed_url(e.click->value)) h.link = &e.click->value;
    if (e.hover && e.hover->action == HoverAction::ShowText) {
        if (cache.hover != &*e.hover) {
            cache.title = hover_plain_text(*e.hover);
            cache.hover = &*e.hover;
        }
        h.title = cache.title;
    }
    if (e.insertion) h.insertion = &*e.insertion;
    return h;
}

// An attribute's value: escaped as text is, but a line feed stays a character (as "&#10;"),
// since markup means nothing inside an attribute.
void append_attribute(std::string& out, std::string_view name, std::string_view value) {
    out.push_back(' ');
    out += name;
    out += "=\"";
    std::size_t start = 0;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] != '\n') continue;
        append_html_text(out, value.substr(start, i - start));
        if (i < value.size()) out += "&#10;";
        start = i + 1;
    }
    out.push_back('"');
}

void append_plain_html_span(std::string& out, const SpanView& s) {
    if (is_plain(s)) {
        append_html_text(out, s.text);
        return;
    }
    out += "<span";
    if (s.style.obfuscated()) out += " class=\"obfuscated\"";
    append_html_style(out, s);
    out.push_back('>');
    append_html_text(out, s.text);
    out += "</span>";
}

// A span with extras; kept out of line, so that the loop over spans without (every span of the
// legacy and JSON span readers) stays as small as it was.
[[gnu::noinline]] void append_extras_html_span(std::string& out, const SpanView& s, TitleCache& titles) {
    const HtmlExtras extras = html_extras(s, titles);
    if (!extras.any()) {
        append_plain_html_span(out, s);
        return;
    }
    const std::string_view element = extras.link ? "a" : "span";
    out.push_back('<');
    out += element;
    if (extras.link) {
        append_attribute(out, "href", *extras.link);
        out += " rel=\"nofollow noopener\"";
    }
    if (s.style.obfuscated()) out += " class=\"obfuscated\"";
    if (extras.title) append_attribute(out, "title", *extras.title);
    if (extras.insertion) append_attribute(out, "data-insertion", *extras.insertion);
    append_html_style(out, s);
    out.push_back('>');
    append_html_text(out, s.text);
    out += "</";
    out += element;
    out.push_back('>');
}

// --- ANSI ------------------------------------------------------------------------------------

constexpr std::string_view kReset = "\x1b[0m";

void append_sgr(std::string& out, const SpanView& s) {
    out += "\x1b[0";
    if (s.color) {
        const Rgb v = s.color->rgb();
        out += ";38;2;";
        append_decimal(out, v.r);
        out.push_back(';');
        append_decimal(out, v.g);
        out.push_back(';');
        append_decimal(out, v.b);
    }
    for_each_style_flag([&](const StyleFlag& flag) {
        if (!(s.style.has(flag.bit))) return;
        out.push_back(';');
        out += flag.ansi_code;
    });
    out.push_back('m');
}

// Copies the text without its control characters; C1 controls are the two-byte sequences
// C2 80 to C2 9F. Returns whether anything was copied.
bool append_terminal_text(std::string& out, std::string_view text) {
    const std::size_t before = out.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80 && utf8::is_control(b) && b != '\n' && b != '\t') continue;
        if (b == 0xC2 && i + 1 < text.size()) {
            // A two-byte sequence C2 xx encodes U+00xx.
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && utf8::is_control(next)) {
                ++i;
                continue;
            }
        }
        out.push_back(static_cast<char>(b));
    }
    return out.size() != before;
}

}  // namespace

std::string to_html(SpanRange spans) {
    std::string out;
    out.reserve(estimated_size(spans));
    TitleCache titles;
    for (const SpanView s : spans) {
        if (s.text.empty()) continue;
        if (s.extras == nullptr) {
            append_plain_html_span(out, s);
        } else {
            append_extras_html_span(out, s, titles);
        }
    }
    return out;
}

std::string to_ansi(SpanRange spans) {
    std::string out;
    out.reserve(estimated_size(spans) + kReset.size());
    for (const SpanView s : spans) {
        const std::size_t start = out.size();
        append_sgr(out, s);
        if (!append_terminal_text(out, s.text)) out.resize(start);  // nothing to show: no sequence
    }
    if (!out.empty()) out += kReset;
    return out;
}

}  // namespace quarnel
