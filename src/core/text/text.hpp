#pragma once
// Styled text: spans, the text container, the span builder, and the legacy "§" codes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/code_points.hpp"
#include "core/text/color.hpp"
#include "core/text/span_style.hpp"

namespace quarnel {

// One formatting flag: its bit in a Style, in kStyleFlags order.
enum class StyleBit : std::uint8_t { Bold = 1, Italic = 2, Underlined = 4, Strikethrough = 8, Obfuscated = 16 };

// The five formatting flags as a set of bits (bold 1 ... obfuscated 16): the one form the readers,
// the spans, the writers and pickling all keep them in.
class Style {
public:
    static constexpr std::uint8_t kAllBits = 31;

    constexpr Style() noexcept = default;
    // Implicit: one flag is a style, so that StyleBit::Bold stands wherever a Style does.
    constexpr Style(StyleBit bit) noexcept : bits_(static_cast<std::uint8_t>(bit)) {}
    // The style of the bits in kAllBits.
    static constexpr Style from_bits(unsigned bits) noexcept { return Style(static_cast<std::uint8_t>(bits & kAllBits)); }

    constexpr std::uint8_t bits() const noexcept { return bits_; }
    constexpr bool has(StyleBit bit) const noexcept { return (bits_ & static_cast<std::uint8_t>(bit)) != 0; }
    constexpr void set(StyleBit bit, bool on = true) noexcept {
        bits_ = static_cast<std::uint8_t>(on ? bits_ | static_cast<std::uint8_t>(bit) : bits_ & ~static_cast<std::uint8_t>(bit));
    }
    constexpr bool bold() const noexcept { return has(StyleBit::Bold); }
    constexpr bool italic() const noexcept { return has(StyleBit::Italic); }
    constexpr bool underlined() const noexcept { return has(StyleBit::Underlined); }
    constexpr bool strikethrough() const noexcept { return has(StyleBit::Strikethrough); }
    constexpr bool obfuscated() const noexcept { return has(StyleBit::Obfuscated); }

    friend constexpr Style operator|(Style a, Style b) noexcept { return Style(static_cast<std::uint8_t>(a.bits_ | b.bits_)); }
    friend constexpr bool operator==(Style, Style) noexcept = default;

private:
    explicit constexpr Style(std::uint8_t bits) noexcept : bits_(bits) {}
    std::uint8_t bits_ = 0;
};

constexpr Style operator|(StyleBit a, StyleBit b) noexcept { return Style(a) | Style(b); }

// Everything each output form calls one flag, in bit order: the one table every reader and
// writer of flags walks.
struct StyleFlag {
    StyleBit bit;
    char legacy_code;             // after "§"
    std::string_view json_key;    // also the Python attribute and the repr's field name
    std::string_view ansi_code;   // the SGR parameter
    // The CSS declaration and its property; empty for a flag that is no declaration (obfuscated
    // text gets a class instead).
    std::string_view css_declaration;
    std::string_view css_property;
};

inline constexpr std::array<StyleFlag, 5> kStyleFlags{{
    {StyleBit::Bold, 'l', "bold", "1", "font-weight:bold", "font-weight"},
    {StyleBit::Italic, 'o', "italic", "3", "font-style:italic", "font-style"},
    {StyleBit::Underlined, 'n', "underlined", "4", "text-decoration:underline", "text-decoration"},
    {StyleBit::Strikethrough, 'm', "strikethrough", "9", "text-decoration:line-through", "text-decoration"},
    {StyleBit::Obfuscated, 'k', "obfuscated", "5", "", ""},
}};
static_assert([] {
    for (std::size_t i = 0; i < kStyleFlags.size(); ++i) {
        if (static_cast<unsigned>(kStyleFlags[i].bit) != 1u << i) return false;
    }
    return true;
}(), "the bits follow the table's order");

// Calls f(const StyleFlag&) for each flag in order, unrolled, so that every call sees its row as
// constants: the writers then cost what hand-written tests of each flag would.
template <class F>
constexpr void for_each_style_flag(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(kStyleFlags[I]), ...);
    }(std::make_index_sequence<kStyleFlags.size()>{});
}

// The flag a legacy formatting code sets (lower-case code), or null.
constexpr const StyleFlag* flag_from_code(char32_t code) noexcept {
    for (const StyleFlag& flag : kStyleFlags) {
        if (static_cast<char32_t>(flag.legacy_code) == code) return &flag;
    }
    return nullptr;
}

struct Span;

// One span of a text as its reader sees it: the characters stay in the text's buffer.
struct SpanView {
    std::string_view text;  // UTF-8, valid while the text it views is neither changed nor destroyed
    std::optional<TextColor> color;
    Style style;
    // The rest of the game's style, or null for none (every span the legacy and JSON span readers
    // give); owned by the text it views.
    const SpanExtras* extras = nullptr;

    // A copy owning its characters.
    Span owned() const;
    friend bool operator==(const SpanView& a, const SpanView& b) {
        return a.text == b.text && a.color == b.color && a.style == b.style && extras_equal(a.extras, b.extras);
    }
};

// One styled run, owning its text: what a builder fills and what a caller keeps of a span apart
// from its text. The legacy reader never produces an empty text; a builder may.
struct Span {
    std::string text;  // UTF-8
    std::optional<TextColor> color;
    Style style;
    std::shared_ptr<const SpanExtras> extras = nullptr;  // null for none

    // A view of this span, valid while it is neither changed nor destroyed.
    SpanView view() const noexcept { return SpanView{text, color, style, extras.get()}; }
    friend bool operator==(const Span& a, const Span& b) { return a.view() == b.view(); }
    friend bool operator==(const SpanView& a, const Span& b) { return a == b.view(); }
};

inline Span SpanView::owned() const {
    return Span{std::string(text), color, style, extras ? extras->shared_from_this() : nullptr};
}

// A span's colour as the spans keep it: TextColor's packed form, 0 for none.
using PackedColor = TextColor::Packed;

constexpr PackedColor pack(const std::optional<TextColor>& color) noexcept { return color ? color->packed() : 0; }

constexpr std::optional<TextColor> unpack_color(PackedColor packed) noexcept {
    if (packed == 0) return std::nullopt;
    return TextColor::from_packed(packed);
}

// What a text keeps of one span besides its characters. Spans are stored in order and their texts
// back to back, so a span starts where the one before it ends and only the end is kept.
struct SpanRecord {
    std::uint64_t end;  // byte offset in the text's buffer just past the span's text
    PackedColor color;
    std::uint8_t style;  // Style::bits()
    // 1 + the index of the span's extras in its store's table, 0 for none, in 24 bits (the
    // record's padding): high byte, then low 16 bits. No default initialisers: a reader's array
    // of staged records must cost nothing to declare.
    std::uint8_t extras_high;
    std::uint16_t extras_low;

    constexpr std::uint32_t extras_slot() const noexcept { return (std::uint32_t{extras_high} << 16) | extras_low; }
    constexpr void set_extras_slot(std::uint32_t slot) noexcept {
        extras_high = static_cast<std::uint8_t>(slot >> 16);
        extras_low = static_cast<std::uint16_t>(slot);
    }
};
// The most distinct extras one text can refer to.
inline constexpr std::uint32_t kMaxExtrasSlots = (1u << 24) - 1;
using ExtrasTable = std::shared_ptr<const SpanExtras>;
static_assert(sizeof(SpanRecord) <= 24, "a span costs at most 24 bytes beside its characters");
static_assert(sizeof(SpanRecord) == 16);
static_assert(std::is_trivially_default_constructible_v<SpanRecord>);

// The spans of a text, or a run of them, as SpanView values made on access. A record array
// always has a readable record before its first span (the buffer's start sentinel, or the span
// before the run), whose end is where the first span starts. Valid while the text is unchanged.
class SpanRange {
public:
    class iterator {
    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::input_iterator_tag;  // its reference is a value
        using value_type = SpanView;
        using reference = SpanView;
        using difference_type = std::ptrdiff_t;

        iterator() noexcept = default;
        iterator(const SpanRecord* record, const char* text, const ExtrasTable* extras = nullptr) noexcept
            : record_(record), text_(text), extras_(extras) {}

        SpanView operator*() const noexcept {
            const std::uint64_t start = record_[-1].end;
            const std::uint32_t slot = record_->extras_slot();
            return SpanView{std::string_view(text_ + start, static_cast<std::size_t>(record_->end - start)),
                            unpack_color(record_->color), Style::from_bits(record_->style),
                            slot == 0 ? nullptr : extras_[slot - 1].get()};
        }
        SpanView operator[](difference_type n) const noexcept { return *(*this + n); }
        iterator& operator++() noexcept { ++record_; return *this; }
        iterator operator++(int) noexcept { iterator old = *this; ++record_; return old; }
        iterator& operator--() noexcept { --record_; return *this; }
        iterator operator--(int) noexcept { iterator old = *this; --record_; return old; }
        iterator& operator+=(difference_type n) noexcept { record_ += n; return *this; }
        iterator& operator-=(difference_type n) noexcept { record_ -= n; return *this; }
        friend iterator operator+(iterator i, difference_type n) noexcept { return i += n; }
        friend iterator operator+(difference_type n, iterator i) noexcept { return i += n; }
        friend iterator operator-(iterator i, difference_type n) noexcept { return i -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) noexcept { return a.record_ - b.record_; }
        friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.record_ == b.record_; }
        friend auto operator<=>(const iterator& a, const iterator& b) noexcept { return a.record_ <=> b.record_; }

    private:
        const SpanRecord* record_ = nullptr;
        const char* text_ = nullptr;
        const ExtrasTable* extras_ = nullptr;
    };
    using const_iterator = iterator;
    using value_type = SpanView;
    using size_type = std::size_t;

    SpanRange() noexcept = default;
    // `records[-1]` must be readable when count > 0; `text` is the whole buffer the ends refer to.
    // `extras` is the table the records' extras slots refer to (null when none has one).
    SpanRange(const SpanRecord* records, std::size_t count, const char* text,
              const ExtrasTable* extras = nullptr) noexcept
        : records_(records), count_(count), text_(text), extras_(extras) {}

    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    iterator begin() const noexcept { return {records_, text_, extras_}; }
    iterator end() const noexcept { return {records_ + count_, text_, extras_}; }
    SpanView operator[](std::size_t i) const noexcept { return begin()[static_cast<std::ptrdiff_t>(i)]; }
    SpanView front() const noexcept { return (*this)[0]; }
    SpanView back() const noexcept { return (*this)[count_ - 1]; }
    // `count` spans from the `first`th.
    SpanRange subrange(std::size_t first, std::size_t count) const noexcept {
        return {records_ + first, count, text_, extras_};
    }
    // The spans' texts joined, as they lie in the buffer.
    std::string_view text() const noexcept {
        if (count_ == 0) return {};
        const std::uint64_t start = records_[-1].end;
        return std::string_view(text_ + start, static_cast<std::size_t>(records_[count_ - 1].end - start));
    }
    // The records themselves (records()[-1] readable when not empty), ends into the text's buffer.
    const SpanRecord* records() const noexcept { return records_; }
    // The table the records' extras slots index (slot - 1), or null.
    const ExtrasTable* extras_table() const noexcept { return extras_; }

    friend bool operator==(const SpanRange& a, const SpanRange& b) noexcept {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const SpanRange& a, const std::vector<Span>& b) noexcept {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    const SpanRecord* records_ = nullptr;
    std::size_t count_ = 0;
    const char* text_ = nullptr;
    const ExtrasTable* extras_ = nullptr;
};

static_assert(std::random_access_iterator<SpanRange::iterator>);

// The storage of a text's spans: one UTF-8 buffer holding every span's characters in order, and
// one array of records. Both are malloc blocks that grow geometrically while spans are appended
// and can give back their slack once the text is complete (shrink_to_fit). Copying copies both
// exactly; moving leaves the source empty.
class SpanStore {
public:
    SpanStore() noexcept = default;
    SpanStore(const SpanStore& other);
    SpanStore(SpanStore&& other) noexcept
        : records_(std::exchange(other.records_, nullptr)), count_(std::exchange(other.count_, 0)),
          record_capacity_(std::exchange(other.record_capacity_, 0)), text_(std::exchange(other.text_, nullptr)),
          text_size_(std::exchange(other.text_size_, 0)), text_capacity_(std::exchange(other.text_capacity_, 0)),
          text_in_records_(std::exchange(other.text_in_records_, false)), extras_(std::move(other.extras_)) {}
    SpanStore& operator=(const SpanStore& other) {
        if (this != &other) *this = SpanStore(other);
        return *this;
    }
    SpanStore& operator=(SpanStore&& other) noexcept {
        SpanStore taken(std::move(other));
        swap(taken);
        return *this;
    }
    // Without a call when there is no block: an empty text (a parsed "" among them) costs its
    // owner nothing to destroy.
    ~SpanStore() {
        if (records_ != nullptr || text_ != nullptr) release();
    }

    void swap(SpanStore& other) noexcept {
        std::swap(records_, other.records_);
        std::swap(count_, other.count_);
        std::swap(record_capacity_, other.record_capacity_);
        std::swap(text_, other.text_);
        std::swap(text_size_, other.text_size_);
        std::swap(text_capacity_, other.text_capacity_);
        std::swap(text_in_records_, other.text_in_records_);
        extras_.swap(other.extras_);
    }

    // Appends one span, whatever its text (an empty one too). Every reader adds spans through
    // this one call.
    void append(std::string_view text, std::optional<TextColor> color, Style style) {
        append(text, pack(color), style.bits());
    }
    // The same with the colour and flags packed as the records keep them.
    void append(std::string_view text, PackedColor color, std::uint8_t style) {
        char* to = extend_text(text.size());
        if (!text.empty()) std::memcpy(to, text.data(), text.size());
        end_span(color, style);
    }
    // The same for a span with extras (null or empty for none). Consecutive spans with the same
    // extras share one slot of the table.
    void append(std::string_view text, PackedColor color, std::uint8_t style,
                const std::shared_ptr<const SpanExtras>& extras) {
        append(text, color, style);
        if (extras && !extras->empty()) records_[count_].set_extras_slot(extras_slot(extras));
    }
    void append(const SpanView& span) {
        append(span.text, pack(span.color), span.style.bits(),
               span.extras ? span.extras->shared_from_this() : nullptr);
    }
    // Appends copies of spans from any text (this one's too).
    void append(SpanRange spans);

    // Room for `spans` more spans and `bytes` more bytes of text without another allocation.
    void reserve(std::size_t spans, std::size_t bytes);
    // Gives back the room beyond what is used, when that is more than a few dozen bytes.
    void shrink_to_fit() noexcept;

    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    // Every span's text, joined.
    std::string_view text() const noexcept { return std::string_view(text_ ? text_ : "", text_size_); }
    SpanRange spans() const noexcept {
        return SpanRange(records_ ? records_ + 1 : nullptr, count_, text_, extras_ ? extras_->data() : nullptr);
    }
    // Gives every span from the `first`th on these extras (null or empty: leaves them as they are).
    void set_extras(std::size_t first, const std::shared_ptr<const SpanExtras>& extras) {
        if (!extras || extras->empty() || first >= count_) return;
        const std::uint32_t slot = extras_slot(extras);
        for (std::size_t i = first + 1; i <= count_; ++i) records_[i].set_extras_slot(slot);
    }
    // Whether any span has extras.
    bool has_extras() const noexcept { return extras_ != nullptr; }
    // The slot (1 + index) of `extras` in the table, added when it is not the last one added.
    std::uint32_t extras_slot(const std::shared_ptr<const SpanExtras>& extras);

    // The low-level form of append, for readers that write a span's characters in place: `bytes`
    // more bytes at the end of the buffer, to be filled and then closed as one span by end_span
    // (which may close a span of fewer bytes: unused() gives back what was not written).
    char* extend_text(std::size_t bytes) {
        if (bytes > text_capacity_ - text_size_) grow_text(bytes);
        char* at = text_ + text_size_;
        text_size_ += bytes;
        return at;
    }
    void unused(std::size_t bytes) noexcept { text_size_ -= bytes; }
    // Forgets the spans after the first `count`, which end `text_size` bytes into the buffer.
    void truncate(std::size_t count, std::size_t text_size) noexcept {
        count_ = count;
        text_size_ = text_size;
    }
    void end_span(PackedColor color, std::uint8_t style) { end_span_at(text_size_, color, style); }
    // The same for a span that ends `end` bytes into the buffer, between the last span's end and
    // the buffer's size.
    void end_span_at(std::size_t end, PackedColor color, std::uint8_t style) {
        if (count_ == record_capacity_) grow_records(1);
        records_[++count_] = SpanRecord{end, color, style, 0, 0};
    }

    // Forgets every span but keeps the blocks, for a store that is written again and again.
    void clear() noexcept {
        if (text_in_records_) {
            *this = SpanStore();
            return;
        }
        count_ = 0;
        text_size_ = 0;
        extras_.reset();
    }
    // The bytes the store's blocks hold, used or not.
    std::size_t capacity_bytes() const noexcept {
        return (records_ ? (record_capacity_ + 1) * sizeof(SpanRecord) : 0) + (text_in_records_ ? 0 : text_capacity_);
    }
    // A copy of exactly this size in one block (none when there is no span).
    SpanStore compact_copy() const {
        SpanStore copy = adopt_copy(records_, count_, text_, text_size_);
        if (extras_) copy.extras_ = std::make_unique<std::vector<ExtrasTable>>(*extras_);
        return copy;
    }

    // A store of exactly this size in one block, the records then the characters: `records`
    // holds the start sentinel and `count` records after it, `text` the `text_size` bytes they
    // refer to. Appending to it later moves the characters to a block of their own.
    static SpanStore adopt_copy(const SpanRecord* records, std::size_t count, const char* text, std::size_t text_size);

private:
    void release() noexcept;
    void grow_text(std::size_t bytes);
    void grow_records(std::size_t spans);
    // Gives the characters a block of their own of `capacity` bytes (at least their size).
    void move_text_out(std::size_t capacity);

    SpanRecord* records_ = nullptr;  // records_[0] is the start sentinel (end 0); spans from [1]
    std::size_t count_ = 0;
    std::size_t record_capacity_ = 0;  // spans the block holds, the sentinel aside
    char* text_ = nullptr;
    std::size_t text_size_ = 0;
    std::size_t text_capacity_ = 0;
    bool text_in_records_ = false;  // text_ lies in the records' block, just past the last record
    // The extras the records' slots refer to; null for a text whose spans have none, so that such
    // a text pays one pointer for them.
    std::unique_ptr<std::vector<ExtrasTable>> extras_;
};

class SpanBuilder;

// Formatted text: an ordered list of spans over one buffer of characters. Adjacent spans are
// never merged.
class Quarnel {
public:
    Quarnel() noexcept = default;
    explicit Quarnel(SpanStore store) noexcept : store_(std::move(store)) {}
    explicit Quarnel(const std::vector<Span>& spans);

    // Reads legacy-coded text. Never fails.
    static Quarnel parse(std::string_view text);
    // The same for text in code points.
    static Quarnel parse(const CodePoints& text);

    SpanRange spans() const noexcept { return store_.spans(); }
    const SpanStore& store() const noexcept { return store_; }
    SpanStore take_store() noexcept { return std::move(store_); }

    // The spans' texts joined: the buffer itself.
    std::string_view plain_view() const noexcept { return store_.text(); }
    std::string plain_text() const { return std::string(store_.text()); }
    std::string to_legacy() const;
    // True when no span has a non-empty text.
    bool is_empty() const noexcept { return store_.text().empty(); }
    // This text's spans followed by the other's.
    Quarnel concat(const Quarnel& other) const;
    // A builder holding copies of these spans, its current span holding `text`, plain.
    SpanBuilder span(std::string_view text) const;

private:
    SpanStore store_;
};

// Builds a Quarnel step by step: the finished spans plus the span being styled.
class SpanBuilder {
public:
    SpanBuilder(SpanStore finished, std::string current_text)
        : finished_(std::move(finished)), current_{std::move(current_text), std::nullopt, {}, nullptr} {}

    void color(TextColor c) noexcept { current_.color = c; }
    void bold() noexcept { current_.style.set(StyleBit::Bold); }
    void italic() noexcept { current_.style.set(StyleBit::Italic); }
    void underlined() noexcept { current_.style.set(StyleBit::Underlined); }
    void strikethrough() noexcept { current_.style.set(StyleBit::Strikethrough); }
    void obfuscated() noexcept { current_.style.set(StyleBit::Obfuscated); }
    // The rest of the game's style for the current span (an empty value unsets the field).
    void font(std::optional<std::string> id) { extras().font = std::move(id); }
    void insertion(std::optional<std::string> text) { extras().insertion = std::move(text); }
    void shadow_color(std::optional<std::int32_t> argb) { extras().shadow_color = argb; }
    void click(Indirect<ClickEvent> event) { extras().click = std::move(event); }
    void hover(Indirect<HoverEvent> event) { extras().hover = std::move(event); }
    // Appends the current span, whatever its text, and starts a new plain one.
    void then(std::string_view text);
    // Appends the current span and hands over everything; the builder is spent afterwards.
    Quarnel build() &&;

private:
    // The current span's extras, made its own to change.
    SpanExtras& extras();

    SpanStore finished_;
    Span current_;
};

// Applies one legacy code character as the reader does: "r" clears colour and flags, a colour code
// sets the colour and clears the flags, a formatting code sets its flag, anything else changes
// nothing. ASCII upper-case letters count as their lower-case forms.
void apply_legacy_code(char32_t code, std::optional<TextColor>& color, Style& style) noexcept;
// The same over a colour and flags packed as the spans keep them.
void apply_legacy_code(char32_t code, PackedColor& color, std::uint8_t& style) noexcept;
// Whether `code` is one that apply_legacy_code acts on: a colour (0-9, a-f), a formatting code
// (k-o) or the reset (r), in either case.
bool is_legacy_code(char32_t code) noexcept;

// Removes every "§" and the character after it (a final lone "§" too) from text in code points,
// and counts what is left. strip_codes_into writes the kept code points to `out`, in
// the text's own width (room for text.length of them), in one pass, and says how many it kept and
// which form holds them: the caller can keep the result where it was written, or narrow it when
// the characters removed were the only wide ones.
struct StrippedCodePoints {
    std::size_t length = 0;
    // Every kept code point ORed together: narrowest_width_for(kept_bits) is the narrowest form that
    // holds them all, and kept_bits < 0x80 exactly when all are ASCII.
    std::uint32_t kept_bits = 0;
    // 1 when the text ends with a "§": the code character that goes with it, if more text follows
    // (stripping a long text a piece at a time), is the next piece's first.
    std::size_t overrun = 0;
};
StrippedCodePoints strip_codes_into(const CodePoints& text, void* out) noexcept;
std::size_t count_visible_chars(const CodePoints& text) noexcept;

}  // namespace quarnel
