#pragma once
// The JSON syntax reader behind read_json and the component reader: one pass over the bytes that
// hands each piece to a sink, so that the tree builder and the component reader see exactly the
// same syntax, the same faults and the same positions. Internal to the core.
//
// A sink provides:
//   std::string& decoded();                 where strings with escapes are decoded to
//   void open_array(); void open_object();  a container starts
//   void close();                           the innermost open container ends
//   void key(const JsonText&);              an object's key (decoded)
//   void string(const JsonText&);           a string value (decoded)
//   void number(std::size_t offset, std::size_t length);  a number's source text
//   void literal(JsonKind kind, bool value);               null, true or false
// and may provide
//   std::size_t known_key(std::string_view rest);  at a key's opening quote, the bytes after it:
//       when they start with a key the sink knows, written without escapes and followed by the
//       closing quote, the sink takes it as key() would and gives its length, quote included;
//       else 0, and the key is read as any string
// The reader opens at most kJsonMaxDepth containers, so a sink may keep fixed-size stacks.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#if defined(__SSE2__) && !defined(QUARNEL_SCALAR_SCAN)
#include <emmintrin.h>
#endif

#include "core/base/hex.hpp"
#include "core/component/json.hpp"
#include "core/base/utf8.hpp"

namespace quarnel::json_detail {

// A string just read: its decoded text, valid until the sink's decoded buffer next grows, and
// where that text lies for keeping it longer: in the source, or in the decoded buffer.
struct JsonText {
    std::string_view text;
    std::size_t offset = 0;
    bool decoded = false;
    // False when the text surely holds no U+00A7 (whose UTF-8 leads with 0xC2): a text without
    // it has no legacy code to look for.
    bool may_hold_section_sign = true;
};

inline constexpr unsigned char kSectionSignLead = 0xC2;

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Every byte above the space is not whitespace: one comparison settles the bytes between tokens.
constexpr bool is_whitespace(char c) noexcept {
    return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

// The bytes that end a run of plain string content: the quote, the backslash, the control
// characters, and the first byte of a multi-byte sequence (which is checked for UTF-8).
inline constexpr std::array<bool, 256> kEndsPlainRun = [] {
    std::array<bool, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) table[b] = b == '"' || b == '\\' || b < 0x20 || b >= 0x80;
    return table;
}();

// Whether a byte ends a run of plain string content; in known UTF-8 the multi-byte sequences
// do not.
template <bool kKnownUtf8>
constexpr bool ends_plain_run(unsigned char byte) noexcept {
    return kKnownUtf8 ? byte == '"' || byte == '\\' || byte < 0x20 : kEndsPlainRun[byte];
}

// The high bit of each zero byte of `word`, and of no byte before the first one (a borrow can
// mark a byte after a true zero).
constexpr std::uint64_t zero_bytes(std::uint64_t word) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    return (word - kOnes) & ~word & (kOnes * 0x80);
}

// The bytes of `word` that end a run of plain string content (kEndsPlainRun): a quote, a
// backslash, a byte below 0x20 or (unless the text is known UTF-8) one from 0x80 up. The result
// has the high bit of each such byte set, and of no byte before the first one; a subtraction
// borrows only from a byte that is one of them, so the result is zero exactly when the word has
// none. (A byte from 0x80 up can only be mistaken for a control by a borrow, after a true one.)
template <bool kKnownUtf8 = false>
constexpr std::uint64_t run_ends_in(std::uint64_t word) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHigh;
    const std::uint64_t multi_byte = kKnownUtf8 ? 0 : word & kHigh;
    return multi_byte | below_space | zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\'));
}

// Whether one of the bytes of `word` is `b`.
constexpr bool has_byte(std::uint64_t word, unsigned char b) noexcept {
    return zero_bytes(word ^ (0x0101010101010101ull * b)) != 0;
}

constexpr bool is_leading_surrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_trailing_surrogate(char32_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

// True when the JSON number text rounds to infinity as a double (correctly rounded).
inline bool overflows_double(std::string_view number) noexcept {
    double value = 0;
    return std::from_chars(number.data(), number.data() + number.size(), value).ec ==
           std::errc::result_out_of_range;
}

// The reader proper, by recursive descent: containers recurse, at most kJsonMaxDepth deep, and
// each kind of piece is read where the syntax puts it, so that the branches follow the document's
// shape. Each fault is reported at the byte where it is met: "error" positions are just past the
// byte consumed last, "peek" positions just past the byte being looked at.
//
// With kKnownUtf8 the caller vouches that the bytes are well-formed UTF-8 (text the module made
// itself from code points without surrogates): strings then skip multi-byte sequences as plain
// content instead of decoding them one by one. Such text has no malformed sequence to report, so
// the faults and positions are those of a checking read.
template <class Sink, bool kKnownUtf8 = false>
class JsonSyntaxReader {
public:
    JsonSyntaxReader(std::string_view source, Sink& sink) noexcept : in_(source), sink_(sink) {}

    // True when the text is one well-formed document; otherwise fault() tells why.
    bool run() { return read_document(); }
    const JsonFault& fault() const noexcept { return fault_; }

private:
    bool at_end() const noexcept { return pos_ == in_.size(); }
    char peek() const noexcept { return in_[pos_]; }
    // The bytes from the position on; the position never passes the end.
    std::string_view rest() const noexcept { return std::string_view(in_.data() + pos_, in_.size() - pos_); }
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

    bool read_document() { return read_value() && read_end(); }

    bool read_value() {
        skip_whitespace();
        if (at_end()) return fail_peek(JsonError::EofWhileParsingValue);
        switch (peek()) {
            case '[': return read_container<false>();
            case '{': return read_container<true>();
            case '"': {
                ++pos_;
                JsonText text;
                if (!read_string(text)) return false;
                sink_.string(text);
                return true;
            }
            case 't': return read_literal("true", JsonKind::Boolean, true);
            case 'f': return read_literal("false", JsonKind::Boolean, false);
            case 'n': return read_literal("null", JsonKind::Null, false);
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

    // An array or object, from its opening bracket to its closing one.
    template <bool kObject>
    bool read_container() {
        constexpr char kClosing = kObject ? '}' : ']';
        constexpr JsonError kEof = kObject ? JsonError::EofWhileParsingObject : JsonError::EofWhileParsingList;
        constexpr JsonError kNoSeparator =
            kObject ? JsonError::ExpectedObjectCommaOrEnd : JsonError::ExpectedListCommaOrEnd;
        if (depth_ == kJsonMaxDepth) return fail_peek(JsonError::RecursionLimitExceeded);
        ++pos_;
        if constexpr (kObject) {
            sink_.open_object();
        } else {
            sink_.open_array();
        }
        ++depth_;
        skip_whitespace();
        if (at_end()) return fail_peek(kEof);
        if (peek() != kClosing) {
            for (;;) {
                if (!read_item<kObject>()) return false;
                skip_whitespace();
                if (at_end()) return fail_peek(kEof);
                if (peek() == kClosing) break;
                if (peek() != ',') return fail_peek(kNoSeparator);
                ++pos_;
                skip_whitespace();
                if (at_end()) return fail_peek(JsonError::EofWhileParsingValue);
                if (peek() == kClosing) return fail_peek(JsonError::TrailingComma);
            }
        }
        ++pos_;
        --depth_;
        sink_.close();
        return true;
    }

    // At the first byte of an element, or of a member: its key and colon, then its value.
    template <bool kObject>
    bool read_item() {
        if constexpr (kObject) {
            if (peek() != '"') return fail_peek(JsonError::KeyMustBeAString);
            if (!read_key()) return false;
        }
        return read_value();
    }

    // At the opening quote of a key: the key, then the colon.
    bool read_key() {
        ++pos_;
        std::size_t known = 0;
        if constexpr (requires { sink_.known_key(in_); }) known = sink_.known_key(rest());
        if (known != 0) {
            pos_ += known;
        } else {
            JsonText text;
            if (!read_string(text)) return false;
            sink_.key(text);
        }
        skip_whitespace();
        if (at_end()) return fail_peek(JsonError::EofWhileParsingObject);
        if (peek() != ':') return fail_peek(JsonError::ExpectedColon);
        ++pos_;
        return true;
    }

    // The word is a literal of fixed size, so that the whole of it is compared without a call.
    template <std::size_t N>
    bool read_literal(const char (&literal)[N], JsonKind kind, bool value) {
        const std::string_view word(literal, N - 1);
        if (in_.size() - pos_ >= word.size() && std::memcmp(in_.data() + pos_, literal, N - 1) == 0) {
            pos_ += word.size();
            sink_.literal(kind, value);
            return true;
        }
        ++pos_;
        for (const char expected : word.substr(1)) {
            if (at_end()) return fail(JsonError::EofWhileParsingValue);
            if (in_[pos_++] != expected) return fail(JsonError::ExpectedIdent);
        }
        sink_.literal(kind, value);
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
        sink_.number(start, pos_ - start);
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

    // Just past the opening quote. A string without escapes stays a view of the source; one with
    // escapes is decoded into the sink's buffer.
    bool read_string(JsonText& out) { return read_short_string(out) || read_string_by_runs(out); }

    // read_string() of any string, a run of plain content at a time.
    bool read_string_by_runs(JsonText& out) {
        std::string& decoded = sink_.decoded();
        std::size_t run_start = pos_;
        std::size_t decoded_start = 0;
        bool escaped = false;
        bool malformed = false;  // bytes that are not UTF-8; reported once the string is complete
        bool lead_seen = false;  // a 0xC2 byte, read or written by an escape, or perhaps one: see JsonText
        for (;;) {
            // The scan keeps its position in a register; pos_ is written back once per run.
            std::size_t pos = pos_;
            if constexpr (kKnownUtf8) {
                pos = skip_plain_run(pos, lead_seen);
            } else {
                while (pos != in_.size()) {
                    pos = skip_plain_run(pos, lead_seen);
                    if (pos == in_.size() || static_cast<unsigned char>(in_[pos]) < 0x80) break;  // a quote, a backslash or a control
                    lead_seen |= static_cast<unsigned char>(in_[pos]) == kSectionSignLead;
                    const std::size_t before = pos;
                    utf8::decode(in_, pos);
                    malformed |= pos - before == 1;  // a malformed sequence is consumed one byte at a time
                }
            }
            pos_ = pos;
            if (at_end()) return fail(JsonError::EofWhileParsingString);
            const char byte = peek();
            if (byte == '"') {
                if (escaped) {
                    decoded.append(in_, run_start, pos_ - run_start);
                    out.offset = decoded_start;
                    out.text = std::string_view(decoded.data() + decoded_start, decoded.size() - decoded_start);
                    out.decoded = true;
                } else {
                    out.offset = run_start;
                    out.text = std::string_view(in_.data() + run_start, pos_ - run_start);
                    out.decoded = false;
                }
                out.may_hold_section_sign = lead_seen;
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
            const std::size_t escape_start = decoded.size();
            if (!read_escape(decoded)) return false;
            lead_seen |= static_cast<unsigned char>(decoded[escape_start]) == kSectionSignLead;  // "\u00a7" and its kin
            run_start = pos_;
        }
    }

#if defined(__SSE2__) && !defined(QUARNEL_SCALAR_SCAN)
    // A bit per byte of `bytes`, the first one's lowest, set where the byte ends a run of plain
    // string content (kEndsPlainRun).
    static unsigned block_run_ends(__m128i bytes) noexcept {
        __m128i controls;
        if constexpr (kKnownUtf8) {
            // The bytes whose unsigned minimum with 0x1F is themselves.
            controls = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
        } else {
            // As signed bytes, every byte from 0x80 up is negative: one signed "below 0x20" test
            // finds the controls and the multi-byte leads together.
            controls = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
        }
        const __m128i quotes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
        const __m128i backslashes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(controls, _mm_or_si128(quotes, backslashes))));
    }

    // A bit per byte of `bytes` set where the byte is 0xC2.
    static unsigned block_leads(__m128i bytes) noexcept {
        const __m128i leads = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kSectionSignLead)));
        return static_cast<unsigned>(_mm_movemask_epi8(leads));
    }
#endif

    // Just past the opening quote: the string, when its closing quote comes within sixteen bytes
    // with nothing before it that ends a plain run, as with most keys and values; the loop of
    // read_string_by_runs and its call are then not needed. False, with nothing read, for any
    // other string.
    bool read_short_string(JsonText& out) noexcept {
#if defined(__SSE2__) && !defined(QUARNEL_SCALAR_SCAN)
        if (in_.size() - pos_ < 16) return false;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_.data() + pos_));
        const unsigned ends = block_run_ends(bytes);
        const auto length = static_cast<std::size_t>(std::countr_zero(ends | 0x10000u));
        if (length == 16 || in_[pos_ + length] != '"') return false;
        out.text = std::string_view(in_.data() + pos_, length);
        out.offset = pos_;
        out.decoded = false;
        // Unless the bytes are known UTF-8, a 0xC2 would have ended the run.
        out.may_hold_section_sign = kKnownUtf8 && (block_leads(bytes) & ((1u << length) - 1)) != 0;
        pos_ += length + 1;
        return true;
#else
        static_cast<void>(out);
        return false;
#endif
    }

    // The next byte from `pos` that ends a run of plain string content, or the end: sixteen bytes
    // at a time with SSE2 (unless QUARNEL_SCALAR_SCAN is defined), else eight at a time where the
    // machine stores the first byte of a word lowest, then byte by byte. Known UTF-8 needs no stop
    // at multi-byte sequences; there `lead_seen` is set when the bytes looked at (perhaps some
    // past the run) hold a 0xC2.
    std::size_t skip_plain_run(std::size_t pos, bool& lead_seen) const noexcept {
        const std::size_t size = in_.size();
        const char* const data = in_.data();
#if defined(__SSE2__) && !defined(QUARNEL_SCALAR_SCAN)
        while (size - pos >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
            if constexpr (kKnownUtf8) lead_seen |= block_leads(bytes) != 0;
            if (const unsigned ends = block_run_ends(bytes); ends != 0) {
                return pos + static_cast<std::size_t>(std::countr_zero(ends));
            }
            pos += 16;
        }
#endif
        if constexpr (std::endian::native == std::endian::little) {
            while (size - pos >= 8) {
                std::uint64_t word;
                std::memcpy(&word, data + pos, sizeof word);
                if constexpr (kKnownUtf8) lead_seen |= has_byte(word, kSectionSignLead);
                if (const std::uint64_t ends = run_ends_in<kKnownUtf8>(word); ends != 0) {
                    return pos + static_cast<std::size_t>(std::countr_zero(ends)) / 8;
                }
                pos += 8;
            }
        }
        for (; pos != size && !ends_plain_run<kKnownUtf8>(static_cast<unsigned char>(data[pos])); ++pos) {
            if constexpr (kKnownUtf8) lead_seen |= static_cast<unsigned char>(data[pos]) == kSectionSignLead;
        }
        return pos;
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
    Sink& sink_;
    JsonFault fault_;
    int depth_ = 0;
};

}  // namespace quarnel::json_detail
