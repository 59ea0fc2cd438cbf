/*
 * Turns legacy-coded text into spans and back, and manages the memory those spans live in. Parsing
 * writes characters to one buffer and records only where each span ends, so a span's start is read
 * from the record before it, with a sentinel of end 0 ahead of the first. Builders and
 * concatenation feed the same store through its append calls. The store keeps records and
 * characters either in two blocks or, for short parsed texts and compact copies, in one; code that
 * grows or frees a block must check which, because characters inside the records' block have no
 * allocation of their own.
 */
#include "core/text/text.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "core/base/ascii_blocks.hpp"
#include "core/base/error.hpp"
#include "core/text/legacy_codes.hpp"
#include "core/text/legacy_options.hpp"
#include "core/text/legacy_reader.hpp"

namespace quarnel {

// Goes through the packed forms and back. Packed colour 0 stands for none, so a reset comes back
// as an empty optional.
void apply_legacy_code(char32_t code, std::optional<TextColor>& color, Style& style) noexcept {
    PackedColor packed_color = pack(color);
    std::uint8_t packed_style = style.bits();
    legacy::apply_code(code, packed_color, packed_style);
    color = unpack_color(packed_color);
    style = Style::from_bits(packed_style);
}

void apply_legacy_code(char32_t code, PackedColor& color, std::uint8_t& style) noexcept {
    legacy::apply_code(code, color, style);
}

bool is_legacy_code(char32_t code) noexcept { return legacy::action_of(code).kind != legacy::CodeAction::None; }

namespace {

// Texts up to this many code points are read into buffers on the stack and copied into one block
// of exactly their size, records then characters, so that a short text costs one allocation and
// keeps no slack.
constexpr std::size_t kStagedUnits = 256;
// Each span but the first follows a code of two code points, and no span is empty: n code points
// make at most (n + 2) / 3 spans.
constexpr std::size_t kStagedSpans = (kStagedUnits + 2) / 3;

template <class T>
T* allocate_copy(const T* from, std::size_t count) {
    // The count must be above zero: malloc(0) may return null, which would be taken here for a
    // failed allocation.
    T* block = static_cast<T*>(std::malloc(count * sizeof(T)));
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, from, count * sizeof(T));
    return block;
}

template <class Unit>
Quarnel parse_staged(std::span<const Unit> units) {
    // Sized for the worst case, each unit kept at its longest UTF-8 form. With 256 units there are
    // at most 86 spans (1 + 85 * 3 = 256), and one more record holds the sentinel.
    char text[kStagedUnits * kMaxUtf8PerUnit<Unit>];
    SpanRecord records[kStagedSpans + 1];
    records[0] = SpanRecord{0, 0, 0, 0, 0};
    std::size_t count = 0;
    const char* const written = legacy::read(units, legacy::Rule{}, text, [&](const char* at, PackedColor color, std::uint8_t style) {
        // The reader passes the position just past the span's text. Incrementing first keeps slot
        // 0 for the sentinel.
        records[++count] = SpanRecord{static_cast<std::uint64_t>(at - text), color, style, 0, 0};
    });
    // A text that is empty or made only of codes allocates nothing.
    if (count == 0) return Quarnel();
    return Quarnel(SpanStore::adopt_copy(records, count, text, static_cast<std::size_t>(written - text)));
}

// A longer text straight into its store: room for the UTF-8 form of all its code points, codes
// included, then what the codes did not take given back.
template <class Unit>
Quarnel parse_units(std::span<const Unit> units) {
    if (units.size() <= kStagedUnits) return parse_staged(units);
    SpanStore store;
    const std::size_t room = utf8_size(units);
    // Taken once for the whole text, so the pointer stays good while spans are closed: closing one
    // can grow only the records, and here the characters have a block of their own.
    char* const out = store.extend_text(room);
    const char* const written = legacy::read(units, legacy::Rule{}, out, [&](const char* at, PackedColor color, std::uint8_t style) {
        // The end is given explicitly because the store's text size already covers all the
        // reserved room, not just what has been written.
        store.end_span_at(static_cast<std::size_t>(at - out), color, style);
    });
    // Must come before shrinking, which measures slack from the text size. Each two-character
    // code, for one, reserved bytes that were never written.
    store.unused(room - static_cast<std::size_t>(written - out));
    store.shrink_to_fit();
    return Quarnel(std::move(store));
}

}  // namespace

Quarnel Quarnel::parse(const CodePoints& text) {
    return with_units(text, [](auto units) { return parse_units(units); });
}

Quarnel Quarnel::parse(std::string_view text) {
    SpanStore store;
    read_legacy(text, LegacyOptions{}, store);
    store.shrink_to_fit();
    return Quarnel(std::move(store));
}

Quarnel::Quarnel(const std::vector<Span>& spans) {
    // Adding up the sizes first lets a single reservation serve all the appends below.
    std::size_t bytes = 0;
    for (const Span& s : spans) bytes += s.text.size();
    store_.reserve(spans.size(), bytes);
    for (const Span& s : spans) store_.append(s.view());
}

std::string Quarnel::to_legacy() const {
    std::string out;
    for (const SpanView s : spans()) {
        // The colour goes before the flags because a colour code clears them: "§c§l" reads as red
        // and bold, "§l§c" as red alone. A colour that is not a named one writes no code.
        if (s.color && s.color->is_named()) append_legacy_code(out, code(s.color->named_color()));
        for_each_style_flag([&](const StyleFlag& flag) {
            if (s.style.has(flag.bit)) append_legacy_code(out, flag.legacy_code);
        });
        out += s.text;
    }
    return out;
}

Quarnel Quarnel::concat(const Quarnel& other) const {
    SpanStore store;
    store.reserve(store_.size() + other.store_.size(), store_.text().size() + other.store_.text().size());
    store.append(spans());
    store.append(other.spans());
    return Quarnel(std::move(store));
}

SpanBuilder Quarnel::span(std::string_view text) const { return SpanBuilder(store_, std::string(text)); }

// The store copies the characters, so the current span can be replaced right after it is appended.
void SpanBuilder::then(std::string_view text) {
    finished_.append(current_.view());
    current_ = Span{std::string(text), std::nullopt, {}, nullptr};
}

SpanExtras& SpanBuilder::extras() {
    // Extras are shared once appended, so a change goes to a copy of the current ones.
    auto own = current_.extras ? std::make_shared<SpanExtras>(*current_.extras) : std::make_shared<SpanExtras>();
    // Taken before the move, since current_ holds its extras as const and gives no way to write to
    // them.
    SpanExtras& out = *own;
    current_.extras = std::move(own);
    return out;
}

Quarnel SpanBuilder::build() && {
    finished_.append(current_.view());
    finished_.shrink_to_fit();
    return Quarnel(std::move(finished_));
}

// --- SpanRange, SpanStore --------------------------------------------------------------------

namespace {

// Room for at least `needed` items, growing by half again at least, so that appends stay linear.
std::size_t grown_capacity(std::size_t capacity, std::size_t needed, std::size_t max) {
    // The result lies between needed and max. A capacity of 32 with 33 needed gives 48; with 100
    // needed it gives 100. The next test also catches a sum that wrapped round.
    if (needed > max) throw std::bad_alloc();
    std::size_t grown = capacity + capacity / 2;
    if (grown < capacity || grown > max) grown = max;
    return std::max(grown, needed);
}

// A null block is allocated afresh. On failure the old block is untouched and the caller's pointer
// still owns it, as the throw comes before any assignment.
void* reallocate(void* block, std::size_t bytes) {
    void* moved = std::realloc(block, bytes);
    if (moved == nullptr) throw std::bad_alloc();
    return moved;
}

// Slack below this is not worth a call to realloc.
constexpr std::size_t kKeptSlackBytes = 64;

}  // namespace

// Copies into two blocks of exact size, even when the source keeps everything in one. A source
// without spans gives a store without blocks, whatever capacity it had.
SpanStore::SpanStore(const SpanStore& other)
    : extras_(other.extras_ ? std::make_unique<std::vector<ExtrasTable>>(*other.extras_) : nullptr) {
    if (other.count_ == 0) return;
    records_ = allocate_copy(other.records_, other.count_ + 1);
    count_ = record_capacity_ = other.count_;
    if (other.text_size_ == 0) return;
    try {
        text_ = allocate_copy(other.text_, other.text_size_);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the records have to be
        // freed here.
        std::free(std::exchange(records_, nullptr));
        count_ = record_capacity_ = 0;
        throw;
    }
    text_size_ = text_capacity_ = other.text_size_;
}

// Characters inside the records' block go with it; freeing their pointer separately would be
// undefined behaviour.
void SpanStore::release() noexcept {
    std::free(records_);
    if (!text_in_records_) std::free(text_);
}

// Two spans with 5 bytes of text take 3 * 16 + 5 = 53 bytes, the characters starting at offset 48.
// The extras table is not part of this: a caller whose records have slots must copy it too, as
// compact_copy does.
SpanStore SpanStore::adopt_copy(const SpanRecord* records, std::size_t count, const char* text, std::size_t text_size) {
    SpanStore s;
    if (count == 0) return s;
    const std::size_t record_bytes = (count + 1) * sizeof(SpanRecord);
    auto* block = static_cast<char*>(std::malloc(record_bytes + text_size));
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, records, record_bytes);
    if (text_size > 0) std::memcpy(block + record_bytes, text, text_size);
    s.records_ = reinterpret_cast<SpanRecord*>(block);
    s.count_ = s.record_capacity_ = count;
    s.text_ = block + record_bytes;
    s.text_size_ = s.text_capacity_ = text_size;
    s.text_in_records_ = true;
    return s;
}

// The old characters are not freed, being part of the records' block, which stays as it is.
void SpanStore::move_text_out(std::size_t capacity) {
    char* own = static_cast<char*>(std::malloc(std::max<std::size_t>(capacity, 1)));
    if (own == nullptr) throw std::bad_alloc();
    if (text_size_ > 0) std::memcpy(own, text_, text_size_);
    text_ = own;
    text_capacity_ = capacity;
    text_in_records_ = false;
}

void SpanStore::grow_text(std::size_t bytes) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max() / 2;
    // Compared by subtraction so that the sum cannot wrap. Growing from nothing gives at least 32
    // bytes, then 48, then 72.
    if (bytes > kMax - text_size_) throw std::bad_alloc();
    const std::size_t capacity = grown_capacity(text_capacity_, std::max<std::size_t>(text_size_ + bytes, 32), kMax);
    if (text_in_records_) {
        move_text_out(capacity);
        return;
    }
    text_ = static_cast<char*>(reallocate(text_, capacity));
    text_capacity_ = capacity;
}

void SpanStore::grow_records(std::size_t spans) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max() / sizeof(SpanRecord) / 2;
    if (spans > kMax - count_) throw std::bad_alloc();
    const std::size_t capacity = grown_capacity(record_capacity_, std::max<std::size_t>(count_ + spans, 4), kMax);
    // Has to happen before the realloc, which may move the block and leave text_ dangling, and
    // whose new records would overwrite the characters.
    if (text_in_records_) move_text_out(text_size_);
    const bool first = records_ == nullptr;
    records_ = static_cast<SpanRecord*>(reallocate(records_, (capacity + 1) * sizeof(SpanRecord)));
    // Only a fresh block needs the sentinel written; realloc carries it along afterwards.
    if (first) records_[0] = SpanRecord{0, 0, 0, 0, 0};
    record_capacity_ = capacity;
}

void SpanStore::reserve(std::size_t spans, std::size_t bytes) {
    if (spans > record_capacity_ - count_) grow_records(spans);
    if (bytes > text_capacity_ - text_size_) grow_text(bytes);
}

void SpanStore::shrink_to_fit() noexcept {
    if (text_in_records_) return;  // made to measure
    // Shrinking in place never fails in practice; if realloc does, the larger block is kept.
    if ((record_capacity_ - count_) * sizeof(SpanRecord) >= kKeptSlackBytes) {
        if (count_ == 0) {
            std::free(std::exchange(records_, nullptr));
            record_capacity_ = 0;
        } else if (void* smaller = std::realloc(records_, (count_ + 1) * sizeof(SpanRecord))) {
            records_ = static_cast<SpanRecord*>(smaller);
            record_capacity_ = count_;
        }
    }
    if (text_capacity_ - text_size_ >= kKeptSlackBytes) {
        // Handled apart because realloc to zero bytes may free the block and return null, which
        // would look like a refusal and leave text_ dangling.
        if (text_size_ == 0) {
            std::free(std::exchange(text_, nullptr));
            text_capacity_ = 0;
        } else if (void* smaller = std::realloc(text_, text_size_)) {
            text_ = static_cast<char*>(smaller);
            text_capacity_ = text_size_;
        }
    }
}

void SpanStore::append(SpanRange spans) {
    // An empty range may have no readable record before it, which the code below relies on.
    if (spans.empty()) return;
    const auto address = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    // Addresses are compared as integers because the two pointers may belong to unrelated arrays.
    // The upper bound is inclusive, as the last span is at records_ + count_.
    if (records_ && address(spans.records()) >= address(records_) &&
        address(spans.records()) <= address(records_ + count_)) {
        const SpanStore copy = [&] {  // the spans are this store's own, which growing would move
            SpanStore own;
            own.append(spans);
            return own;
        }();
        append(copy.spans());
        return;
    }
    const std::string_view text = spans.text();
    reserve(spans.size(), text.size());
    // Moves ends from the source's buffer to this one. If the run starts at byte 40 there and this
    // text holds 10 bytes, the shift is -30 and an end of 45 becomes 15.
    const std::uint64_t shift = text_size_ - spans.records()[-1].end;  // modulo 2^64, undone by the sum
    if (!text.empty()) std::memcpy(text_ + text_size_, text.data(), text.size());
    text_size_ += text.size();
    const ExtrasTable* from = spans.extras_table();
    for (std::size_t i = 0; i < spans.size(); ++i) {
        SpanRecord record = spans.records()[i];
        record.end += shift;
        // A slot number means something only in its own store's table, so the extras are looked up
        // there and entered here.
        if (const std::uint32_t slot = record.extras_slot(); slot != 0) record.set_extras_slot(extras_slot(from[slot - 1]));
        records_[++count_] = record;
    }
}

// The extras must not be null. Only the last entry is compared, so styles in the order A, B, A
// take three slots while A, A, B take two. The first entry returns 1, leaving 0 for none.
std::uint32_t SpanStore::extras_slot(const std::shared_ptr<const SpanExtras>& extras) {
    if (!extras_) extras_ = std::make_unique<std::vector<ExtrasTable>>();
    std::vector<ExtrasTable>& table = *extras_;
    if (!table.empty() && (table.back() == extras || *table.back() == *extras)) {
        return static_cast<std::uint32_t>(table.size());
    }
    // Slot numbers have 24 bits in a record; one more entry would wrap to 0 and read as no extras.
    if (table.size() >= kMaxExtrasSlots) throw LimitError("a text can hold at most 16777215 distinct span styles");
    table.push_back(extras);
    return static_cast<std::uint32_t>(table.size());
}

StrippedCodePoints strip_codes_into(const CodePoints& text, void* out) noexcept {
    return with_units(text, [&](auto units) {
        using Unit = typename decltype(units)::value_type;
        // The output is written in the input's own unit width, even when the kept code points
        // would fit a narrower one.
        const scan::Kept kept = scan::strip_units<true>(units, static_cast<Unit*>(out));
        return StrippedCodePoints{kept.length, kept.bits, kept.overrun};
    });
}

std::size_t count_visible_chars(const CodePoints& text) noexcept {
    return with_units(text, [](auto units) {
        using Unit = typename decltype(units)::value_type;
        // The same scan with writing turned off, hence the null output. The result counts code
        // points, not UTF-8 bytes.
        return scan::strip_units<false, Unit>(units, nullptr).length;
    });
}

}  // namespace quarnel
