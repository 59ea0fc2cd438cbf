// Faces over FreeType: lookup, advances, measurement and rasterization.
//
// A Face keeps FreeType's 26.6 fixed point from the loaded outline to the rendered bitmap; the
// only conversions are the size into 26.6 (`scale_for`) and the control box into whole pixels
// (`pixel_floor`/`pixel_ceil`, the rounding FreeType's own renderer applies).

#include "core/faces/face.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/fixed_point.hpp"
#include "core/base/once_cell.hpp"
#include "core/faces/sfnt_tables.hpp"
#include "core/faces/smooth_raster.hpp"
#include "core/faces/zeroed_bytes.hpp"

namespace quarnel {
namespace {

// FreeType's own error texts, taken from its error list (the build has no FT_Error_String).
struct FreeTypeErrorText {
    int code;
    const char* text;
};

#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST
#define FT_ERROR_END_LIST
constexpr FreeTypeErrorText kFreeTypeErrors[] = {
#include FT_ERRORS_H
};

std::string error_text(FT_Error error) {
    for (const FreeTypeErrorText& entry : kFreeTypeErrors) {
        if (entry.code == error) return entry.text;
    }
    return "unknown FreeType error " + std::to_string(error);
}

// Every FreeType failure becomes an InternalFailure with its text; running out of memory stays
// what it is.
[[noreturn]] void fail(FT_Error error) {
    if (error == FT_Err_Out_Of_Memory) throw std::bad_alloc();
    throw InternalFailure(error_text(error));
}

// Outlines in font units: no hinting, no embedded bitmaps, and none of the scaled metrics or
// transforms that FreeType would otherwise work out for the slot (the advance comes from the
// hmtx table, the box from the outline's metrics).
constexpr FT_Int32 kOutlineLoad =
    FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_LINEAR_DESIGN | FT_LOAD_IGNORE_TRANSFORM;

// Bounds of what the rasterizer can represent. FreeType's outline renderer refuses coordinates
// beyond +-2^24 in 26.6 (+-262,144 px); a window may sit anywhere in the bitmap, so the outline,
// translated to a window's corner, spans up to twice the farthest reach from the pen. A bitmap
// reaching at most 100,000 px from the pen keeps that within 200,000 px. Sizes above 2^24 px are
// refused as well, so that the size in 26.6 stays far from overflow even for a glyph whose
// outline lies near the pen. FT_MulFix takes 32-bit operands on some platforms (x86-64 among
// them), and so does mul_fix, so a 16.16 scale factor beyond 2^31 - 1 (about 614,000 px at 1200
// units per em) is refused too. Beyond any bound a glyph has no bitmap.
constexpr double kMaxReach = 100000.0;
constexpr double kMaxSize = 16777216.0;
constexpr FT_Fixed kMaxScale = 0x7FFFFFFF;

FT_Pos pixel_floor(FT_Pos v) noexcept { return v >> 6; }  // arithmetic shift: floor for 26.6
FT_Pos pixel_ceil(FT_Pos v) noexcept { return (v + 63) >> 6; }

// The 16.16 factor from font units to 26.6 at `size` px per em (0 < size <= kMaxSize), as
// FreeType computes it for a face set to that size: the size rounded to 26.6, divided by the
// units per em. The size times 64 is exact in a double, and so is adding the half, so truncation
// rounds halves away from zero as std::lround does.
FT_Fixed scale_for(float size, FT_UShort units_per_em) noexcept {
    const auto size_26_6 = static_cast<std::int64_t>(static_cast<double>(size) * 64.0 + 0.5);
    return div_fix(size_26_6, units_per_em);
}

}  // namespace

struct Face::Impl {
    std::span<const unsigned char> file;  // not owned: the caller's bytes outlive the face
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    float units_per_em = 0.0f;
    std::optional<float> ascender;
    std::uint32_t glyph_count = 0;
    sfnt::CharacterMap characters;
    sfnt::AdvanceTable advances;
    // Every drawable mapped character by its glyph's advance, for obfuscation; made on first use.
    struct ByAdvance {
        std::vector<std::pair<float, char32_t>> entries;  // (advance in font units, character), sorted
        std::vector<char32_t> characters;                 // the same characters, in the same order
    };
    OnceCell<ByAdvance> by_advance;
    // FreeType objects are not safe for concurrent use: every call that reaches the face or the
    // library holds this.
    mutable std::mutex mutex;

    ~Impl() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }

    // Under the lock: loads `glyph` into the glyph slot in font units and works out where its
    // bitmap lies at `scale` (from scale_at, its size > 0). Leaves `scale` at 0 when the glyph has
    // no bitmap at that size because it would be too large to represent.
    struct Placement {
        GlyphBox box;
        FT_Fixed scale = 0;
        FT_Pos reach_units = 0;  // the largest magnitude of any outline coordinate
    };
    Placement place(std::uint32_t glyph, const GlyphScale& scale, float advance) const {
        Placement placement;
        placement.box.advance = advance;
        if (const FT_Error error = FT_Load_Glyph(face, glyph, kOutlineLoad)) fail(error);
        const FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return placement;
        // Unscaled and unhinted, the slot's metrics are the outline's control box in font units,
        // which FreeType has just measured while loading.
        const FT_Glyph_Metrics& metrics = slot->metrics;
        const FT_BBox units{metrics.horiBearingX, metrics.horiBearingY - metrics.height,
                            metrics.horiBearingX + metrics.width, metrics.horiBearingY};
        placement.reach_units = std::max({std::labs(units.xMin), std::labs(units.xMax), std::labs(units.yMin),
                                          std::labs(units.yMax)});
        const double reach = static_cast<double>(placement.reach_units) * scale.reach_per_unit;
        if (scale.fixed == 0 || !(reach <= kMaxReach)) return placement;
        placement.scale = static_cast<FT_Fixed>(scale.fixed);
        // Scaling is monotonic, so the scaled control box is the scaled font-unit box.
        const FT_Pos left = pixel_floor(mul_fix(units.xMin, placement.scale));
        const FT_Pos bottom = pixel_floor(mul_fix(units.yMin, placement.scale));
        const FT_Pos right = pixel_ceil(mul_fix(units.xMax, placement.scale));
        const FT_Pos top = pixel_ceil(mul_fix(units.yMax, placement.scale));
        placement.box.width = static_cast<std::size_t>(right - left);
        placement.box.height = static_cast<std::size_t>(top - bottom);
        placement.box.xmin = static_cast<std::int32_t>(left);
        placement.box.ymin = static_cast<std::int32_t>(bottom);
        return placement;
    }

    // The outline's points in 26.6 at the placement's scale, less (dx, dy). The coordinates lie
    // within the control box, so its reach bounds every product; the reach check keeps that far
    // below scale_points' bound for any size a glyph is drawn at.
    static void scale_outline(FT_Outline& outline, const Placement& placement, FT_Pos dx, FT_Pos dy) noexcept {
        const bool exact_in_doubles = placement.reach_units <= std::numeric_limits<std::int32_t>::max() &&
                                      placement.reach_units <= kScalePointsLimit / placement.scale;
        scale_points(outline.points, static_cast<std::size_t>(outline.n_points), placement.scale, dx, dy,
                     exact_in_doubles);
    }

    // Under the lock, after place(): renders `window` of the placed glyph's bitmap into `out`
    // (zeroed here unless `zeroed` says it is already). Scales the slot's outline to 26.6 and
    // moves the window's bottom-left corner to the origin by whole pixels, so every covered cell
    // sees the same fractions as in the full bitmap.
    void render(const Placement& placement, const BitmapWindow& window, std::uint8_t* out, bool zeroed = false) const {
        if (!zeroed) std::memset(out, 0, window.columns * window.rows);
        FT_Outline& outline = face->glyph->outline;
        const auto& box = placement.box;
        const FT_Pos dx = (static_cast<FT_Pos>(box.xmin) + static_cast<FT_Pos>(window.column)) * 64;
        const FT_Pos dy = (static_cast<FT_Pos>(box.ymin) + static_cast<FT_Pos>(box.height) -
                           static_cast<FT_Pos>(window.row) - static_cast<FT_Pos>(window.rows)) * 64;
        scale_outline(outline, placement, dx, dy);
        FT_Bitmap target{};
        target.rows = static_cast<unsigned int>(window.rows);
        target.width = static_cast<unsigned int>(window.columns);
        target.pitch = static_cast<int>(window.columns);  // positive: the first row is the top one
        target.buffer = out;
        target.num_grays = 256;
        target.pixel_mode = FT_PIXEL_MODE_GRAY;
        // Field by field: zeroing the whole structure takes a string store, slower than these.
        FT_Raster_Params params;
        params.target = &target;
        params.flags = FT_RASTER_FLAG_AA;
        params.gray_spans = nullptr;
        params.black_spans = nullptr;
        params.bit_test = nullptr;
        params.bit_set = nullptr;
        params.user = nullptr;
        params.clip_box = FT_BBox{0, 0, 0, 0};
        // kMaxReach keeps every coordinate within what the rasterizer represents.
        if (const FT_Error error = render_smooth(outline, params)) fail(error);
    }
};

Face::Face(std::span<const std::byte> file) : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    impl.file = {reinterpret_cast<const unsigned char*>(file.data()), file.size()};
    if (const FT_Error error = FT_Init_FreeType(&impl.library)) fail(error);
    if (const FT_Error error = FT_New_Memory_Face(impl.library, impl.file.data(),
                                                  static_cast<FT_Long>(impl.file.size()), 0, &impl.face)) {
        impl.face = nullptr;
        fail(error);
    }
    if (!FT_IS_SCALABLE(impl.face) || impl.face->units_per_EM == 0) fail(FT_Err_Invalid_File_Format);
    impl.units_per_em = static_cast<float>(impl.face->units_per_EM);
    if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(impl.face, FT_SFNT_HHEA))) {
        impl.ascender = static_cast<float>(hhea->Ascender);
    }
    impl.glyph_count = static_cast<std::uint32_t>(impl.face->num_glyphs);
    impl.characters = sfnt::CharacterMap(impl.file, impl.face);
    impl.advances = sfnt::AdvanceTable(impl.file, impl.face);
    units_per_em_ = impl.units_per_em;
    index_linear_pages();
}

void Face::index_linear_pages() noexcept {
    const Impl& impl = *impl_;
    if (!impl.characters.available() || !impl.advances.available()) return;
    const unsigned char* const metrics = impl.advances.metrics();
    const std::uint64_t own_advances = std::min(impl.glyph_count, impl.advances.long_metrics());
    impl.characters.for_each_linear_run([&](char32_t first_page, char32_t pages, std::uint64_t glyph) {
        for (char32_t page = first_page; page != first_page + pages && glyph + 0xFF < own_advances; ++page, glyph += 256) {
            page_metrics_[page] = metrics + 4 * glyph;
        }
    });
    if (const unsigned char* page0 = page_metrics_[0]) {
        std::memcpy(page0_metrics_.data(), page0, page0_metrics_.size());
        const auto set_advance = [&](std::size_t c, unsigned char units) {
            page0_metrics_[4 * c] = 0;
            page0_metrics_[4 * c + 1] = units;
        };
        for (std::size_t c = 0; c < 256; ++c) {
            const Advance adds = advance_of(static_cast<char32_t>(c));
            if (adds != Advance::Glyph) set_advance(c, adds == Advance::Space ? 1 : 0);
        }
        page_metrics_[0] = page0_metrics_.data();
    }
}

Face::~Face() = default;

float Face::units_per_em() const noexcept { return impl_->units_per_em; }

std::optional<float> Face::ascender() const noexcept { return impl_->ascender; }

std::uint32_t Face::glyph_index(char32_t c) const noexcept {
    if (impl_->characters.available()) {
        const std::uint32_t glyph = impl_->characters.glyph(c);
        return glyph < impl_->glyph_count ? glyph : 0;
    }
    std::lock_guard lock(impl_->mutex);
    return FT_Get_Char_Index(impl_->face, c);
}

float Face::advance_units(std::uint32_t glyph) const noexcept {
    if (impl_->advances.available() && glyph < impl_->glyph_count) return impl_->advances.advance(glyph);
    std::lock_guard lock(impl_->mutex);
    FT_Fixed advance = 0;
    if (FT_Get_Advance(impl_->face, glyph, FT_LOAD_NO_SCALE, &advance) == 0) return static_cast<float>(advance);
    return 0.0f;
}

float Face::advance(std::uint32_t glyph, float size) const noexcept {
    const float per_unit = size / impl_->units_per_em;
    return per_unit * advance_units(glyph);
}

namespace {

template <class Unit>
struct IndexedRun {
    const Unit* stop;  // the first character not added: `last`, or one outside the page index
    float width;
};

// The heart of Face::add_advances: adds the characters from `p` on for as long as the page index
// `pages` holds them; `pages[0]` must be set. Kept out of line and free of calls, so that the
// width stays in a register.
//
// The running width is one chain of float additions in text order, so everything else stays off
// that chain: the lookups are independent of it, and the Space and what adds Nothing need no
// branch. Their entries on page 0 of the index say 1 and 0 units: the space is its own advance
// times 1, a control the per-unit factor times 0. That product is a zero, and adding a zero leaves
// the width as it is (a width that begins at +0 is never -0), as long as the factor is finite.
//
// Aligned to a cache line, so that where the loop falls does not move with the code before it.
template <bool SkipCodes, class Unit>
[[gnu::noinline, gnu::aligned(64)]] IndexedRun<Unit> add_indexed(const Unit* p, const Unit* last, float width,
                                                                 float per_unit, float space,
                                                                 const unsigned char* const* pages) noexcept {
    const float factors[2] = {per_unit, space};
    for (; p != last; ++p) {
        const std::uint32_t c = *p;
        if (advance_of<SkipCodes>(c) == Advance::Code) {
            if (++p == last) break;
            continue;
        }
        const unsigned char* metric = nullptr;
        if constexpr (sizeof(Unit) == 1) {
            metric = pages[0] + 4 * c;
        } else {
            if (sizeof(Unit) == 4 && c > 0xFFFF) break;
            const unsigned char* page = pages[c >> 8];
            if (page == nullptr) break;
            metric = page + 4 * std::size_t{static_cast<std::uint8_t>(c)};
        }
        // The Space's factor picked by an index: a branch here would be mispredicted at every space.
        width += factors[c == kSpace] * static_cast<float>(sfnt::be16(metric));
    }
    return {p, width};
}

}  // namespace

template <bool SkipCodes, class Unit>
float Face::add_advances(const Unit* p, const Unit* last, float size, float width) const noexcept {
    static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2 || sizeof(Unit) == 4);
    const float per_unit = size / units_per_em_;
    const float space = space_advance(size);
    // Without page 0 in the index, or at a size whose factor is not finite, every character is
    // added here, a control as nothing.
    const bool indexed = page_metrics_[0] != nullptr && std::isfinite(per_unit);
    while (p != last) {
        if (indexed) {
            const IndexedRun<Unit> run = add_indexed<SkipCodes>(p, last, width, per_unit, space, page_metrics_.data());
            p = run.stop;
            width = run.width;
            if (p == last) break;
        }
        const char32_t c = *p++;
        const Advance adds = advance_of<SkipCodes>(c);
        if (adds == Advance::Code) {
            if (p != last) ++p;
            continue;
        }
        if (adds == Advance::Nothing) continue;
        width += adds == Advance::Space ? space : per_unit * advance_units(glyph_index(c));
    }
    return width;
}

template float Face::add_advances<false>(const std::uint8_t*, const std::uint8_t*, float, float) const noexcept;
template float Face::add_advances<false>(const std::uint16_t*, const std::uint16_t*, float, float) const noexcept;
template float Face::add_advances<false>(const std::uint32_t*, const std::uint32_t*, float, float) const noexcept;
template float Face::add_advances<true>(const std::uint8_t*, const std::uint8_t*, float, float) const noexcept;
template float Face::add_advances<true>(const std::uint16_t*, const std::uint16_t*, float, float) const noexcept;
template float Face::add_advances<true>(const std::uint32_t*, const std::uint32_t*, float, float) const noexcept;

std::span<const char32_t> Face::characters_advancing_like(std::uint32_t glyph) const {
    using ByAdvance = Impl::ByAdvance;
    const ByAdvance& index = impl_->by_advance.get([&] {
        auto made = std::make_unique<ByAdvance>();
        std::vector<char32_t> mapped;
        {
            std::lock_guard lock(impl_->mutex);
            FT_UInt index_of = 0;
            for (FT_ULong c = FT_Get_First_Char(impl_->face, &index_of); index_of != 0;
                 c = FT_Get_Next_Char(impl_->face, c, &index_of)) {
                const auto ch = static_cast<char32_t>(c);
                if (advance_of(ch) == Advance::Glyph) mapped.push_back(ch);
            }
        }
        made->entries.reserve(mapped.size());
        for (const char32_t ch : mapped) made->entries.emplace_back(advance_units(glyph_index(ch)), ch);
        std::sort(made->entries.begin(), made->entries.end());
        made->characters.reserve(made->entries.size());
        for (const auto& entry : made->entries) made->characters.push_back(entry.second);
        return made;
    });
    const float units = advance_units(glyph);
    const auto by_units = [](const std::pair<float, char32_t>& e, float u) { return e.first < u; };
    const auto first = std::lower_bound(index.entries.begin(), index.entries.end(), units, by_units);
    auto last = first;
    while (last != index.entries.end() && last->first == units) ++last;
    const auto offset = static_cast<std::size_t>(first - index.entries.begin());
    return {index.characters.data() + offset, static_cast<std::size_t>(last - first)};
}

GlyphScale Face::scale_at(float size) const noexcept {
    GlyphScale scale;
    scale.size = size;
    scale.per_unit = size / impl_->units_per_em;
    scale.reach_per_unit = static_cast<double>(size) / impl_->face->units_per_EM;
    if (size > 0.0f && size <= kMaxSize) {
        const FT_Fixed fixed = scale_for(size, impl_->face->units_per_EM);
        if (fixed <= kMaxScale) scale.fixed = fixed;
    }
    return scale;
}

GlyphBox Face::box_and_bitmap(std::uint32_t glyph, const GlyphScale& scale, std::size_t max_bytes,
                              ZeroedBytes& coverage) const {
    if (!(scale.size > 0.0f)) return {};
    const float glyph_advance = scale.per_unit * advance_units(glyph);
    std::lock_guard lock(impl_->mutex);
    const Impl::Placement placement = impl_->place(glyph, scale, glyph_advance);
    if (placement.scale == 0) return GlyphBox{.advance = glyph_advance};
    const GlyphBox& box = placement.box;
    if (box.width == 0 || box.height == 0 || box.height > max_bytes / box.width) return box;
    const std::size_t start = coverage.size();
    std::uint8_t* const bitmap = coverage.extend(box.width * box.height);
    try {
        impl_->render(placement, BitmapWindow{0, 0, box.width, box.height}, bitmap, true);
    } catch (...) {
        coverage.shrink(start);
        throw;
    }
    return box;
}

void Face::rasterize_window(std::uint32_t glyph, float size, const BitmapWindow& window, std::uint8_t* out) const {
    if (window.columns == 0 || window.rows == 0) return;
    const auto outside = [] { throw InternalFailure("glyph window outside the glyph's bitmap"); };
    if (!(size > 0.0f)) outside();
    std::lock_guard lock(impl_->mutex);
    const Impl::Placement placement = impl_->place(glyph, scale_at(size), 0.0f);
    const GlyphBox& box = placement.box;
    if (placement.scale == 0 || window.column > box.width || window.columns > box.width - window.column ||
        window.row > box.height || window.rows > box.height - window.row) {
        outside();
    }
    impl_->render(placement, window, out);
}

}  // namespace quarnel
