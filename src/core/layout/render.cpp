#include "core/layout/render.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "core/layout/composite.hpp"
#include "core/base/error.hpp"
#include "core/base/utf8.hpp"
#include "core/faces/advance.hpp"
#include "core/faces/zeroed_bytes.hpp"

namespace quarnel {
namespace {

// Characters that have no ink to draw: those that advance by another rule than their glyph's.
constexpr bool draws_nothing(char32_t c) noexcept { return advance_of(c) != Advance::Glyph; }

}  // namespace

// Rasterized glyphs of one rendering call. Each glyph is loaded once for its geometry and, while
// the kept bytes stay within the budget (one byte per image pixel), its whole coverage from the
// same load; beyond the budget only the part of it that meets the image is rasterized, each time
// it is drawn. The entries sit in one array and their bitmaps in one run of bytes, found through
// an open-addressed index, so a call allocates a handful of blocks however many glyphs it draws;
// all of it goes with the call. The run of bytes and the window of a glyph not kept are followed
// by kRowReadAhead readable bytes, so that any row of coverage may be read SourceOver::kShortRow
// bytes at a time.
class CoverageCache {
public:
    struct Entry {
        const Face* face = nullptr;
        std::uint32_t glyph = 0;
        GlyphBox box;
        std::size_t offset = 0;  // of the whole bitmap in the kept bytes, once kept
        bool kept = false;
    };
    // A window's coverage: its first byte and the distance between the starts of its rows.
    struct Rows {
        const std::uint8_t* first;
        std::size_t stride;
    };

    explicit CoverageCache(std::size_t budget)
        : coverage_(std::min(budget, kFirstCoverage), kRowReadAhead), budget_(budget) {
        entries_.reserve(kFirstEntries);
        keys_.reserve(kFirstEntries);
        slots_.assign(kFirstSlots, kEmpty);
    }

    // The entry of `c` in the face `slot` names at `size`; `face_for()` gives that face when
    // the glyph is new. The reference stays valid until the next find().
    template <class FaceFor>
    const Entry& find(char32_t c, std::uint8_t slot, float size, FaceFor face_for) {
        const Key key{c, std::bit_cast<std::uint32_t>(size), slot};
        std::size_t at = hash(key) & (slots_.size() - 1);
        for (; slots_[at] != kEmpty; at = (at + 1) & (slots_.size() - 1)) {
            if (keys_[slots_[at]] == key) return entries_[slots_[at]];
        }
        const Face& face = face_for();
        const std::uint32_t glyph = face.glyph_index(c);
        const std::size_t offset = coverage_.size();
        const GlyphBox box = face.box_and_bitmap(glyph, scale_of(face, size), budget_, coverage_);
        const std::size_t kept_bytes = coverage_.size() - offset;
        budget_ -= kept_bytes;
        const auto index = static_cast<std::uint32_t>(entries_.size());
        // Filled in place, as layout.cpp's pushes are, for the same store forwarding.
        Entry& entry = entries_.emplace_back();
        entry.face = &face;
        entry.glyph = glyph;
        entry.box = box;
        entry.offset = offset;
        entry.kept = kept_bytes != 0;
        keys_.push_back(key);
        slots_[at] = index;
        if (2 * entries_.size() > slots_.size()) grow();
        return entries_.back();
    }

    // find() of `c` in the face of `fonts` for `variant`.
    const Entry& find(const FontSystem& fonts, char32_t c, FontVariant variant, float size) {
        return find(c, static_cast<std::uint8_t>(variant), size,
                    [&]() -> const Face& { return fonts.font_for_variant(variant); });
    }

    Rows rows(const Entry& e, const BitmapWindow& window, float size) {
        if (e.kept) return {coverage_.data() + e.offset + window.row * e.box.width + window.column, e.box.width};
        scratch_.resize(window.columns * window.rows + kRowReadAhead);
        e.face->rasterize_window(e.glyph, size, window, scratch_.data());
        return {scratch_.data(), window.columns};
    }

private:
    struct Key {
        char32_t c;
        std::uint32_t size_bits;
        std::uint8_t slot;
        friend bool operator==(const Key&, const Key&) = default;
    };
    static std::size_t hash(const Key& k) noexcept {
        const std::uint64_t v = (std::uint64_t{k.size_bits} << 32) ^ (std::uint64_t{k.slot} << 24) ^ k.c;
        return static_cast<std::size_t>(v * 0x9E3779B97F4A7C15ull >> 32);
    }
    // The factors of `face` at `size`: the last ones worked out, as the glyphs of a text mostly
    // come in one face at one size.
    const GlyphScale& scale_of(const Face& face, float size) {
        if (&face != scaled_face_ || std::bit_cast<std::uint32_t>(size) != std::bit_cast<std::uint32_t>(scale_.size)) {
            scale_ = face.scale_at(size);
            scaled_face_ = &face;
        }
        return scale_;
    }

    // Doubles the index, keeping it at most half full.
    void grow() {
        slots_.assign(slots_.size() * 2, kEmpty);
        for (std::uint32_t i = 0; i < keys_.size(); ++i) {
            std::size_t at = hash(keys_[i]) & (slots_.size() - 1);
            while (slots_[at] != kEmpty) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = i;
        }
    }

    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr std::size_t kFirstEntries = 64;
    static constexpr std::size_t kFirstSlots = 128;  // a power of two
    static constexpr std::size_t kFirstCoverage = 8192;  // bytes: the bitmaps of a line or two at 16 px
    static constexpr std::size_t kRowReadAhead = SourceOver::kShortRow;
    std::vector<Entry> entries_;
    std::vector<Key> keys_;               // by entry
    std::vector<std::uint32_t> slots_;    // entry numbers by hash, kEmpty where free
    ZeroedBytes coverage_;  // the kept bitmaps, one after another
    std::size_t budget_;
    const Face* scaled_face_ = nullptr;  // whose factors scale_ holds
    GlyphScale scale_;
    std::vector<std::uint8_t> scratch_;  // the window of a glyph that is not kept
};

namespace {

// The pixels a drawing may touch: `width` columns, rows from the top, `pixel_count` pixels in all
// (the buffer may end inside a row), of which the first `usable_rows` hold at least one.
struct Target {
    std::uint8_t* pixels;
    std::uint64_t width;
    std::uint64_t pixel_count;
    std::uint64_t usable_rows;
};

// Target::usable_rows, worked out once for a buffer (a division).
std::uint64_t usable_rows(std::uint64_t width, std::uint64_t height, std::uint64_t pixel_count) noexcept {
    if (width == 0) return 0;
    return std::min(height, pixel_count / width + (pixel_count % width != 0));
}

// The part of a box.width x box.height bitmap with its top-left pixel at (x0, y0) that lies
// within columns [0, width) and rows [0, rows); none when they do not meet.
std::optional<BitmapWindow> visible_window(const GlyphBox& box, std::int32_t x0, std::int32_t y0,
                                           std::uint64_t width, std::uint64_t rows) noexcept {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto as_signed = [&](std::uint64_t v) { return static_cast<std::int64_t>(std::min<std::uint64_t>(v, kMax)); };
    const std::int64_t c0 = std::max<std::int64_t>(0, -std::int64_t{x0});
    const std::int64_t c1 = std::min(as_signed(box.width), as_signed(width) - x0);
    const std::int64_t r0 = std::max<std::int64_t>(0, -std::int64_t{y0});
    const std::int64_t r1 = std::min(as_signed(box.height), as_signed(rows) - y0);
    if (c0 >= c1 || r0 >= r1) return std::nullopt;
    return BitmapWindow{static_cast<std::size_t>(c0), static_cast<std::size_t>(r0), static_cast<std::size_t>(c1 - c0),
                        static_cast<std::size_t>(r1 - r0)};
}

// Hands each row of the glyph's visible part to `write` (its first pixel, its coverage, its
// length and the pixels of the buffer from its first on), from the top row down. A window at
// most SourceOver::kShortRow columns wide, with that many pixels of the buffer from the start of
// its last row on, has no row cut short and none near the end of the buffer: it goes to
// `write_short` whole (as SourceOver::short_rows takes it) without a check per row.
template <class Write, class WriteShort>
void draw_glyph(CoverageCache& cache, const CoverageCache::Entry& e, float size, std::int32_t x0, std::int32_t y0,
                const Target& target, Write write, WriteShort write_short) {
    const std::optional<BitmapWindow> window = visible_window(e.box, x0, y0, target.width, target.usable_rows);
    if (!window) return;
    const CoverageCache::Rows rows = cache.rows(e, *window, size);
    const std::uint64_t left = static_cast<std::uint64_t>(std::int64_t{x0} + static_cast<std::int64_t>(window->column));
    const std::uint64_t top = static_cast<std::uint64_t>(std::int64_t{y0} + static_cast<std::int64_t>(window->row));
    const std::uint64_t last_row = (top + window->rows - 1) * target.width + left;
    if (window->columns <= SourceOver::kShortRow && last_row < target.pixel_count &&
        target.pixel_count - last_row >= SourceOver::kShortRow) {
        write_short(target.pixels + (top * target.width + left) * 4, static_cast<std::size_t>(target.width * 4),
                    rows.first, rows.stride, window->columns, window->rows);
        return;
    }
    for (std::size_t i = 0; i < window->rows; ++i) {
        const std::uint64_t row_start = (top + i) * target.width;
        if (row_start >= target.pixel_count) break;
        const std::uint64_t room = target.pixel_count - row_start;
        if (left >= room) break;
        const std::size_t columns = static_cast<std::size_t>(std::min<std::uint64_t>(window->columns, room - left));
        const std::uint8_t* src = rows.first + i * rows.stride;
        write(target.pixels + (row_start + left) * 4, src, columns, static_cast<std::size_t>(room - left));
    }
}

// The pixels whose centres lie in [low, high), clamped to [0, limit): the first one and the one
// past the last. Empty for a NaN edge. In doubles, where p + 0.5 is exact for every pixel p.
struct PixelSpan {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

PixelSpan centres_within(float low, float high, std::uint64_t limit) noexcept {
    if (std::isnan(low) || std::isnan(high)) return {};
    const double last = static_cast<double>(limit);
    const double first = std::clamp(std::ceil(static_cast<double>(low) - 0.5), 0.0, last);
    const double end = std::clamp(std::ceil(static_cast<double>(high) - 0.5), 0.0, last);
    if (!(first < end)) return {};
    return {static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(end)};
}

// A 64-bit mix with every input bit reaching every output bit (SplitMix64's finaliser).
constexpr std::uint64_t mix(std::uint64_t v) noexcept {
    v += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

}  // namespace

PixelRect decoration_rect(const PositionedGlyph& glyph, Decoration decoration) noexcept {
    const float game_pixel = glyph.size / 12.0f;
    const bool strike = decoration == Decoration::Strikethrough;
    const float top = strike ? -3.5f : 1.0f;
    return {glyph.x - game_pixel, glyph.y + top * game_pixel, glyph.x + glyph.advance,
            glyph.y + (top + 1.0f) * game_pixel};
}

std::int32_t to_int(float value) noexcept {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

SoftwareRenderer::SoftwareRenderer(const FontSystem& fonts, std::span<std::uint8_t> pixels, std::uint32_t width,
                                   std::uint32_t height)
    : SoftwareRenderer(fonts, std::make_unique<CoverageCache>(pixels.size() / 4), pixels, width, height) {}

SoftwareRenderer::SoftwareRenderer(const FontSystem& fonts, std::unique_ptr<CoverageCache> prepared,
                                   std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height)
    : fonts_(fonts),
      pixels_(pixels),
      width_(width),
      usable_rows_(usable_rows(width, height, pixels.size() / 4)),
      cache_(std::move(prepared)) {}

SoftwareRenderer::~SoftwareRenderer() = default;

namespace {

// A cache holding the coverage of every glyph that `glyphs` draws as it stands (obfuscated ones
// are picked only while drawing), for an image of `pixel_count` pixels.
std::unique_ptr<CoverageCache> prepare_coverage(const FontSystem& fonts, std::span<const PositionedGlyph> glyphs,
                                                std::size_t pixel_count, const DrawEffects& effects) {
    auto cache = std::make_unique<CoverageCache>(pixel_count);
    for (const PositionedGlyph& g : glyphs) {
        if (draws_nothing(g.ch) || (effects.obfuscation_seed && g.effects.obfuscated)) continue;
        cache->find(fonts, g.ch, g.variant, g.size);
    }
    return cache;
}

}  // namespace

bool SoftwareRenderer::render_glyph(char32_t ch, float x, float y, float size, std::uint32_t color,
                                    FontVariant variant) {
    if (draws_nothing(ch)) return true;
    const CoverageCache::Entry& e = cache_->find(fonts_, ch, variant, size);
    if (e.box.width == 0 || e.box.height == 0) return true;
    const std::int32_t x0 = to_int(x + static_cast<float>(e.box.xmin));
    const std::int32_t y0 = to_int(y - static_cast<float>(e.box.height) - static_cast<float>(e.box.ymin));
    const Target target{pixels_.data(), width_, pixels_.size() / 4, usable_rows_};
    const SourceOver over{color};
    draw_glyph(
        *cache_, e, size, x0, y0, target,
        [&](std::uint8_t* p, const std::uint8_t* coverage, std::size_t count, std::size_t room) {
            over.row(p, coverage, count, room);
        },
        [&](std::uint8_t* p, std::size_t pitch, const std::uint8_t* coverage, std::size_t stride, std::size_t count,
            std::size_t rows) { over.short_rows(p, pitch, coverage, stride, count, rows); });
    return true;
}

bool SoftwareRenderer::fill_rect(const PixelRect& rect, std::uint32_t color) {
    const Target target{pixels_.data(), width_, pixels_.size() / 4, usable_rows_};
    const PixelSpan columns = centres_within(rect.x0, rect.x1, target.width);
    const PixelSpan rows = centres_within(rect.y0, rect.y1, target.usable_rows);
    const SourceOver over{color};
    for (std::uint64_t row = rows.first; row < rows.end; ++row) {
        const std::uint64_t row_start = row * target.width;
        const std::uint64_t end = std::min(row_start + columns.end, target.pixel_count);
        for (std::uint64_t i = row_start + columns.first; i < end; ++i) over(target.pixels + i * 4, 255);
    }
    return true;
}

bool TextRenderContext::draw(TextRenderer& renderer, const LayoutResult& laid_out, const DrawEffects& effects) const {
    std::uint64_t ordinal = 0;  // of the character in the text; its shadow copy shares it
    for (const PositionedGlyph& g : laid_out.glyphs) {
        const Rgb rgb = g.shadow ? g.color.shadow_rgb() : g.color.rgb();
        const std::uint32_t color = pack_rgba(rgb, 255);
        if (effects.decorations) {
            if (g.effects.strikethrough && !renderer.fill_rect(decoration_rect(g, Decoration::Strikethrough), color)) {
                return false;
            }
            if (g.effects.underlined && !renderer.fill_rect(decoration_rect(g, Decoration::Underline), color)) {
                return false;
            }
        }
        const bool substitute = effects.obfuscation_seed && g.effects.obfuscated;
        const char32_t ch = substitute ? obfuscated(g, *effects.obfuscation_seed, ordinal) : g.ch;
        if (!renderer.render_glyph(ch, g.x, g.y, g.size, color, g.variant)) return false;
        ordinal += g.shadow ? 0 : 1;
    }
    return true;
}

char32_t TextRenderContext::obfuscated(const PositionedGlyph& glyph, std::uint64_t seed, std::uint64_t ordinal) const {
    if (draws_nothing(glyph.ch)) return glyph.ch;
    const Face& face = fonts_.font_for_variant(glyph.variant);
    const std::span<const char32_t> candidates = face.characters_advancing_like(face.glyph_index(glyph.ch));
    if (candidates.empty()) return glyph.ch;
    return candidates[mix(mix(seed) ^ ordinal) % candidates.size()];
}

void RgbaImage::Free::operator()(std::uint8_t* p) const noexcept { std::free(p); }

std::size_t RgbaImage::byte_count(std::uint32_t width, std::uint32_t height) {
    // width * height fits in 64 bits; the byte count is four times that and must fit in 63.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    constexpr std::uint64_t kMaxPixels = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 4;
    if (pixels > kMaxPixels) throw InternalFailure("capacity overflow");
    if (pixels > std::numeric_limits<std::size_t>::max() / 4) throw std::bad_alloc();
    return static_cast<std::size_t>(pixels) * 4;
}

RgbaImage::RgbaImage(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), size_(byte_count(width, height)) {
    if (size_ == 0) return;
    // calloc: large buffers come as untouched zero pages rather than being written here.
    pixels_.reset(static_cast<std::uint8_t*>(std::calloc(size_, 1)));
    if (!pixels_) throw std::bad_alloc();
}

TextAlign align_from_text(std::string_view text) noexcept {
    if (text == "right") return TextAlign::Right;
    if (text == "center") return TextAlign::Center;
    return TextAlign::Left;
}

RgbaImage render_image(const FontSystem& fonts, SpanRange spans, std::uint32_t width,
                       std::uint32_t height, const LayoutSettings& settings, const DrawEffects& effects) {
    const std::size_t pixel_count = RgbaImage::byte_count(width, height) / 4;
    const TextRenderContext context(fonts);
    const LayoutResult laid_out = layout(spans, settings, 0.0f, 0.0f, FontSystemMetrics(fonts));
    // The glyphs are rasterized before the image is made: zeroing it would push out of the
    // processor's caches the face data and state that FreeType works on, glyph after glyph.
    std::unique_ptr<CoverageCache> prepared = prepare_coverage(fonts, laid_out.glyphs, pixel_count, effects);
    RgbaImage image(width, height);
    SoftwareRenderer renderer(fonts, std::move(prepared), image.bytes(), width, height);
    context.draw(renderer, laid_out, effects);  // this renderer never fails
    return image;
}

RgbaImage render_family_image(const FontSystem& fonts, std::string_view text, std::uint32_t width,
                              std::uint32_t height, float size, FontFamily family) {
    RgbaImage image(width, height);
    const Face& face = fonts.font_for_family(family);
    const float baseline = fonts.family_baseline(family, size);

    const std::span<std::uint8_t> bytes = image.bytes();
    const Target target{bytes.data(), width, bytes.size() / 4, usable_rows(width, height, bytes.size() / 4)};
    CoverageCache cache(bytes.size() / 4);
    const auto replace = [](std::uint8_t* p, const std::uint8_t* coverage, std::size_t count, std::size_t) {
        for (std::size_t j = 0; j < count; ++j, p += 4) {
            if (coverage[j] == 0) continue;
            p[0] = p[1] = p[2] = 255;
            p[3] = coverage[j];
        }
    };
    float pen = 0.0f;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::decode(text, pos);
        const Advance adds = advance_of(c);
        if (adds == Advance::Nothing) continue;
        const CoverageCache::Entry& e = cache.find(c, 0, size, [&]() -> const Face& { return face; });
        if (e.box.width != 0 && e.box.height != 0) {
            const std::int32_t x0 = to_int(static_cast<float>(e.box.xmin) + pen);
            const std::int32_t top = to_int((baseline - static_cast<float>(e.box.ymin)) - static_cast<float>(e.box.height));
            draw_glyph(cache, e, size, x0, top, target, replace,
                       [&](std::uint8_t* p, std::size_t pitch, const std::uint8_t* coverage, std::size_t stride,
                           std::size_t count, std::size_t rows) {
                           for (std::size_t i = 0; i < rows; ++i) replace(p + i * pitch, coverage + i * stride, count, count);
                       });
        }
        pen += adds == Advance::Space ? space_advance(size) : e.box.advance;
    }
    return image;
}

}  // namespace quarnel
