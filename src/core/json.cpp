#include "core/json.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cstring>
#include <system_error>

#include "core/hex.hpp"
#include "core/utf8.hpp"

namespace quarnel {
namespace {

// Indexed by JsonError; the wording and the backquotes are part of what users see.
constexpr std::array<std::string_view, 20> kErrorMessages{{
    "EOF while parsing a value",
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "expected value",
    "expected ident",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "key must be a string",
    "trailing comma",
    "trailing characters",
    "invalid escape",
    "invalid number",
    "number out of range",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "unexpected end of hex escape",
    "lone leading surrogate in hex escape",
    "invalid unicode code point",
    "recursion limit exceeded",
}};
// Catches a reason added without a text only while RecursionLimitExceeded stays the last
// enumerator; the order of the texts is not checked.
static_assert(kErrorMessages.size() == static_cast<std::size_t>(JsonError::RecursionLimitExceeded) + 1);

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool is_whitespace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes that end a run of plain string content: the quote, the backslash, the control
// characters, and the first byte of a multi-byte sequence (which is checked for UTF-8).
constexpr std::array<bool, 256> kEndsPlainRun = [] {
    std::array<bool, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) table[b] = b == '"' || b == '\\' || b < 0x20 || b >= 0x80;
    return table;
}();

// The bytes of `word` that end a run of plain string content (kEndsPlainRun): a quote, a
// backslash, a byte below 0x20 or one from 0x80 up. The result has the high bit of each such byte
// set, and of no byte before the first one; a subtraction borrows only from a byte that is one of
// them, so the result is zero exactly when the word has none.
constexpr std::uint64_t run_ends_in(std::uint64_t word) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHigh;
    return (word & kHigh) | below_space | zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\'));
}

constexpr bool is_leading_surrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_trailing_surrogate(char32_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

// True when the JSON number text rounds to infinity as a double (correctly rounded).
bool overflows_double(std::string_view number) noexcept {
    double value = 0;
    return std::from_chars(number.data(), number.data() + number.size(), value).ec ==
           std::errc::result_out_of_range;
}

}  // namespace

std::string_view error_message(JsonError error) noexcept {
    return kErrorMessages[static_cast<std::size_t>(error)];
}

std::string JsonFault::message() const {
    std::string out(error_message(reason));
    out += " at line ";
    out += std::to_string(line);
    out += " column ";
    out += std::to_string(column);
    return out;
}

JsonKind JsonValue::kind() const noexcept { return document_->nodes_[index_].kind; }

bool JsonValue::as_bool() const noexcept { return document_->nodes_[index_].boolean; }

std::string_view JsonValue::as_string() const noexcept {
    const JsonKind k = kind();
    // The kind is tested first because a container's node holds contents_end in the storage that
    // text_of would read as a text range.
    return k == JsonKind::String || k == JsonKind::Number ? document_->text_of(index_) : std::string_view();
}

JsonElements JsonValue::elements() const noexcept {
    if (kind() != JsonKind::Array) return JsonElements(document_, 0, 0);
    // For [1,[2,3],4] the nodes are 0 to 5, so the range is 1 to 6; an empty array ends at index_
    // + 1, which makes begin() equal end().
    return JsonElements(document_, index_ + 1, document_->end_of(index_));
}

JsonMembers JsonValue::members() const noexcept {
    if (kind() != JsonKind::Object) return JsonMembers(document_, 0, 0);
    return JsonMembers(document_, index_ + 1, document_->end_of(index_));
}

JsonElements::Iterator& JsonElements::Iterator::operator++() noexcept {
    index_ = document_->end_of(index_);
    return *this;
}

JsonMember JsonMembers::Iterator::operator*() const noexcept {
    return JsonMember{document_->text_of(index_), JsonValue(document_, index_ + 1)};
}

JsonMembers::Iterator& JsonMembers::Iterator::operator++() noexcept {
    // Steps over the key, then over the whole value: in {"a":[1],"b":2} the key at 1 has its value
    // at 2, which ends at 4, the next key.
    index_ = document_->end_of(index_ + 1);
    return *this;
}

// The reader proper. Its order of checks mirrors a recursive-descent reader, so that each fault is
// reported at the byte where such a reader meets it: "error" positions are just past the byte
// consumed last, "peek" positions just past the byte being looked at.
class JsonReader {
public:
    explicit JsonReader(std::string_view source) : in_(source) {
        document_.source_ = source;
        // Real components hold about one value per 8 to 10 bytes: reserving that spares most
        // regrowth; the cap keeps a huge input from reserving before it has shown any values.
        constexpr std::size_t kMaxReservedNodes = 1 << 16;
        document_.nodes_.reserve(std::min(source.size() / 8 + 1, kMaxReservedNodes));
    }

    std::variant<JsonDocument, JsonFault> run() {
        if (read_document()) return std::move(document_);
        return fault_;
    }

private:
    using Node = JsonDocument::Node;

    struct OpenContainer {
        std::size_t node;
        bool is_object;
    };

    bool at_end() const noexcept { return pos_ == in_.size(); }
    char peek() const noexcept { return in_[pos_]; }
    void skip_whitespace() noexcept {
        while (!at_end() && is_whitespace(peek())) ++pos_;
    }

    bool fail(JsonError reason) { return fail_at(reason, pos_); }
    bool fail_peek(JsonError reason) { return fail_at(reason, std::min(in_.size(), pos_ + 1)); }
    bool fail_at(JsonError reason, std::size_t index) {
        const std::string_view before = in_.substr(0, index);
        const std::size_t last_line_feed = before.rfind('\n');
        fault_.reason = reason;
        fault_.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        fault_.column = last_line_feed == std::string_view::npos ? index : index - last_line_feed - 1;
        return false;
    }

    // Each step reads one piece and leaves in expect_value_ whether a value comes next.
    bool read_document() {
        for (;;) {
            bool ok = false;
            if (expect_value_) {
                ok = read_value();
            } else if (depth_ == 0) {
                return read_end();
            } else {
                ok = read_separator();
            }
            if (!ok) return false;
        }
    }

    bool read_value() {
        skip_whitespace();
        if (at_end()) return fail_peek(JsonError::EofWhileParsingValue);
        expect_value_ = false;
        switch (peek()) {
            case '[': return open(JsonKind::Array);
            case '{': return open(JsonKind::Object);
            case '"':
                ++pos_;
                return read_string(add_node(JsonKind::String));
            case 't': return read_literal("true", true);
            case 'f': return read_literal("false", false);
            case 'n': return read_literal("null", false);
            default:
                if (peek() == '-' || is_digit(peek())) return read_number();
                return fail_peek(JsonError::ExpectedValue);
        }
    }

    bool read_end() {
        skip_whitespace();
        if (!at_end()) return fail_peek(JsonError::TrailingCharacters);
        return true;
    }

    // Opens an array or object and reads up to its first element, first key or its end.
    bool open(JsonKind kind) {
        if (depth_ == kJsonMaxDepth) return fail_peek(JsonError::RecursionLimitExceeded);
        ++pos_;
        const bool is_object = kind == JsonKind::Object;
        stack_[static_cast<std::size_t>(depth_)] = {add_node(kind), is_object};
        ++depth_;
        skip_whitespace();
        if (at_end()) return fail_peek(is_object ? JsonError::EofWhileParsingObject : JsonError::EofWhileParsingList);
        if (peek() == (is_object ? '}' : ']')) {
            close();
            return true;
        }
        if (!is_object) {
            expect_value_ = true;
            return true;
        }
        if (peek() != '"') return fail_peek(JsonError::KeyMustBeAString);
        return read_key();
    }

    void close() noexcept {
        ++pos_;
        --depth_;
        document_.nodes_[stack_[static_cast<std::size_t>(depth_)].node].contents_end = document_.nodes_.size();
    }

    // After a value inside a container: a comma and the next element or key, or the end.
    bool read_separator() {
        const bool is_object = stack_[static_cast<std::size_t>(depth_ - 1)].is_object;
        skip_whitespace();
        if (at_end()) return fail_peek(is_object ? JsonError::EofWhileParsingObject : JsonError::EofWhileParsingList);
        const char closing = is_object ? '}' : ']';
        if (peek() == closing) {
            close();
            return true;
        }
        if (peek() != ',') {
            return fail_peek(is_object ? JsonError::ExpectedObjectCommaOrEnd : JsonError::ExpectedListCommaOrEnd);
        }
        ++pos_;
        skip_whitespace();
        if (at_end()) return fail_peek(JsonError::EofWhileParsingValue);
        if (peek() == closing) return fail_peek(JsonError::TrailingComma);
        if (!is_object) {
            expect_value_ = true;
            return true;
        }
        if (peek() != '"') return fail_peek(JsonError::KeyMustBeAString);
        return read_key();
    }

    // At the opening quote of a key: the key, then the colon.
    bool read_key() {
        ++pos_;
        if (!read_string(add_node(JsonKind::String))) return false;
        skip_whitespace();
        if (at_end()) return fail_peek(JsonError::EofWhileParsingObject);
        if (peek() != ':') return fail_peek(JsonError::ExpectedColon);
        ++pos_;
        expect_value_ = true;
        return true;
    }

    std::size_t add_node(JsonKind kind) {
        Node node;
        node.kind = kind;
        document_.nodes_.push_back(node);
        return document_.nodes_.size() - 1;
    }

    bool read_literal(std::string_view word, bool value) {
        ++pos_;
        for (const char expected : word.substr(1)) {
            if (at_end()) return fail(JsonError::EofWhileParsingValue);
            if (in_[pos_++] != expected) return fail(JsonError::ExpectedIdent);
        }
        document_.nodes_[add_node(word == "null" ? JsonKind::Null : JsonKind::Boolean)].boolean = value;
        return true;
    }

    // What the digits read so far tell of a number's size: zero, or the decimal magnitude m of
    // its mantissa (the mantissa lies in [10^(m-1), 10^m)).
    struct Magnitude {
        bool zero = true;
        std::int64_t decimal = 0;
    };

    // The value is not needed, only whether it is well formed and finite as a double. The
    // mantissa's magnitude plus the exponent settles that, except in the one decade just above
    // 10^308, which is left to a correctly rounding conversion.
    bool read_number() {
        const std::size_t start = pos_;
        if (peek() == '-') ++pos_;
        Magnitude magnitude;
        std::int64_t exponent = 0;
        if (!read_integer_part(magnitude) || !read_fraction(magnitude) || !read_exponent(magnitude, exponent)) {
            return false;
        }
        if (!magnitude.zero) {
            const std::int64_t decimal_magnitude = magnitude.decimal + exponent;
            if (decimal_magnitude > 309 ||
                (decimal_magnitude == 309 && overflows_double(in_.substr(start, pos_ - start)))) {
                return fail(JsonError::NumberOutOfRange);
            }
        }
        Node& node = document_.nodes_[add_node(JsonKind::Number)];
        node.text = {start, pos_ - start};
        return true;
    }

    // "0" or a digit 1-9 followed by any digits.
    bool read_integer_part(Magnitude& magnitude) {
        if (at_end()) return fail(JsonError::EofWhileParsingValue);
        const char first = in_[pos_++];
        if (first == '0') {
            if (!at_end() && is_digit(peek())) return fail_peek(JsonError::InvalidNumber);
        } else if (is_digit(first)) {
            magnitude.zero = false;
            magnitude.decimal = 1;
            for (; !at_end() && is_digit(peek()); ++pos_) ++magnitude.decimal;
        } else {
            return fail(JsonError::InvalidNumber);
        }
        return true;
    }

    // An optional "." and at least one digit; leading zeros of a zero integer part lower the
    // magnitude.
    bool read_fraction(Magnitude& magnitude) {
        if (at_end() || peek() != '.') return true;
        ++pos_;
        std::int64_t place = 0;
        for (; !at_end() && is_digit(peek()); ++pos_) {
            ++place;
            if (magnitude.zero && peek() != '0') {
                magnitude.zero = false;
                magnitude.decimal = 1 - place;
            }
        }
        if (place == 0) return fail_peek(at_end() ? JsonError::EofWhileParsingValue : JsonError::InvalidNumber);
        return true;
    }

    // An optional "e" or "E", sign and digits. An exponent beyond 32 bits is infinite unless the
    // value is zero or tends to zero, which then counts as zero.
    bool read_exponent(Magnitude& magnitude, std::int64_t& exponent) {
        if (at_end() || (peek() != 'e' && peek() != 'E')) return true;
        ++pos_;
        bool negative = false;
        if (!at_end() && (peek() == '+' || peek() == '-')) negative = in_[pos_++] == '-';
        if (at_end()) return fail(JsonError::EofWhileParsingValue);
        const char digit = in_[pos_++];
        if (!is_digit(digit)) return fail(JsonError::InvalidNumber);
        std::int32_t written = digit - '0';
        while (!at_end() && is_digit(peek())) {
            const int next = in_[pos_++] - '0';
            if (written > (INT32_MAX - next) / 10) {
                if (!magnitude.zero && !negative) return fail(JsonError::NumberOutOfRange);
                while (!at_end() && is_digit(peek())) ++pos_;
                magnitude.zero = true;
                break;
            }
            written = written * 10 + next;
        }
        exponent = negative ? -std::int64_t{written} : std::int64_t{written};
        return true;
    }

    // Just past the opening quote; fills in the String node. A string without escapes stays a view
    // of the source.
    bool read_string(std::size_t node) {
        std::string& decoded = document_.decoded_;
        std::size_t run_start = pos_;
        std::size_t decoded_start = 0;
        bool escaped = false;
        bool malformed = false;  // bytes that are not UTF-8; reported once the string is complete
        for (;;) {
            while (!at_end()) {
                skip_plain_run();
                if (at_end() || static_cast<unsigned char>(peek()) < 0x80) break;  // a quote, a backslash or a control
                const std::size_t before = pos_;
                utf8::decode(in_, pos_);
                malformed |= pos_ - before == 1;  // a malformed sequence is consumed one byte at a time
            }
            if (at_end()) return fail(JsonError::EofWhileParsingString);
            const char byte = peek();
            if (byte == '"') {
                Node& string = document_.nodes_[node];
                if (escaped) {
                    decoded.append(in_, run_start, pos_ - run_start);
                    string.text = {decoded_start, decoded.size() - decoded_start};
                    string.decoded = true;
                } else {
                    string.text = {run_start, pos_ - run_start};
                }
                ++pos_;
                return !malformed || fail(JsonError::InvalidUnicodeCodePoint);
            }
            if (byte != '\\') {
                ++pos_;
                return fail(JsonError::ControlCharacterInString);
            }
            if (!escaped) {
                escaped = true;
                decoded_start = decoded.size();
            }
            decoded.append(in_, run_start, pos_ - run_start);
            ++pos_;
            if (!read_escape(decoded)) return false;
            run_start = pos_;
        }
    }

    // Moves to the next byte that ends a run of plain string content, or to the end; eight
    // bytes at a time where the machine stores the first byte of a word lowest.
    void skip_plain_run() noexcept {
        if constexpr (std::endian::native == std::endian::little) {
            while (in_.size() - pos_ >= 8) {
                std::uint64_t word;
                std::memcpy(&word, in_.data() + pos_, sizeof word);
                if (const std::uint64_t ends = run_ends_in(word); ends != 0) {
                    pos_ += static_cast<std::size_t>(std::countr_zero(ends)) / 8;
                    return;
                }
                pos_ += 8;
            }
        }
        while (!at_end() && !kEndsPlainRun[static_cast<unsigned char>(peek())]) ++pos_;
    }

    // Just past a backslash.
    bool read_escape(std::string& decoded) {
        if (at_end()) return fail(JsonError::EofWhileParsingString);
        switch (in_[pos_++]) {
            case '"': decoded.push_back('"'); return true;
            case '\\': decoded.push_back('\\'); return true;
            case '/': decoded.push_back('/'); return true;
            case 'b': decoded.push_back('\b'); return true;
            case 'f': decoded.push_back('\f'); return true;
            case 'n': decoded.push_back('\n'); return true;
            case 'r': decoded.push_back('\r'); return true;
            case 't': decoded.push_back('\t'); return true;
            case 'u': return read_unicode_escape(decoded);
            default: return fail(JsonError::InvalidEscape);
        }
    }

    // Just past "\u". A leading surrogate must be followed at once by "\u" and a trailing one.
    bool read_unicode_escape(std::string& decoded) {
        char32_t c = 0;
        if (!read_hex4(c)) return false;
        if (is_trailing_surrogate(c)) return fail(JsonError::LoneLeadingSurrogateInHexEscape);
        if (is_leading_surrogate(c)) {
            for (const char expected : {'\\', 'u'}) {
                if (at_end()) return fail(JsonError::EofWhileParsingString);
                if (in_[pos_++] != expected) return fail(JsonError::UnexpectedEndOfHexEscape);
            }
            char32_t low = 0;
            if (!read_hex4(low)) return false;
            if (!is_trailing_surrogate(low)) return fail(JsonError::LoneLeadingSurrogateInHexEscape);
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append(decoded, c);
        return true;
    }

    bool read_hex4(char32_t& out) {
        if (in_.size() - pos_ < 4) {
            pos_ = in_.size();
            return fail(JsonError::EofWhileParsingString);
        }
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_digit_value(in_[pos_++]);
            if (digit < 0) return fail(JsonError::InvalidEscape);
            value = value << 4 | static_cast<char32_t>(digit);
        }
        out = value;
        return true;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    JsonDocument document_;
    JsonFault fault_;
    std::array<OpenContainer, kJsonMaxDepth> stack_{};
    int depth_ = 0;
    bool expect_value_ = true;
};

std::variant<JsonDocument, JsonFault> read_json(std::string_view text) { return JsonReader(text).run(); }

}  // namespace quarnel
