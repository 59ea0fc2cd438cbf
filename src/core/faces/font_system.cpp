// Faces over FreeType, the lazily loaded face slots, measurement and rasterization.
//
// A Face keeps FreeType's 26.6 fixed point from the loaded outline to the rendered bitmap; the
// only conversions are the size into 26.6 (`scale_for`) and the control box into whole pixels
// (`pixel_floor`/`pixel_ceil`, the rounding FreeType's own renderer applies).

#include "core/faces/font_system.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "core/base/error.hpp"
#include "core/faces/faces.hpp"
#include "core/base/fixed_point.hpp"
#include "core/text/legacy_codes.hpp"
#include "core/base/once_cell.hpp"
#include "core/faces/smooth_raster.hpp"
#include "core/base/utf8.hpp"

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

// Successful parses of each embedded face, by FaceId; the tests read them to check that faces
// load once and only when needed (tests/support/face_loads.hpp).
std::array<std::atomic<std::size_t>, kFaceCount> g_face_loads{};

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

std::uint16_t be16(const unsigned char* p) noexcept { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint32_t be32(const unsigned char* p) noexcept {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A table of the font file, found through the sfnt table directory; empty when absent.
std::span<const unsigned char> sfnt_table(std::span<const unsigned char> file, std::uint32_t tag) noexcept {
    if (file.size() < 12) return {};
    const std::size_t count = be16(file.data() + 4);
    if (file.size() < 12 + 16 * count) return {};
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* record = file.data() + 12 + 16 * i;
        if (be32(record) != tag) continue;
        const std::size_t offset = be32(record + 8);
        const std::size_t length = be32(record + 12);
        if (offset > file.size() || length > file.size() - offset) return {};
        return file.subspan(offset, length);
    }
    return {};
}

// The character map subtable that FreeType selected for the face (format 4 or 12), read in place
// with FreeType's lookup rules. Measurement looks up every character it measures; FreeType's own
// lookup needs the face's lock and costs several times as much. Any other format, or a table
// that cannot be located unambiguously, leaves the lookup to FreeType.
class CharacterMap {
public:
    CharacterMap() noexcept = default;
    CharacterMap(std::span<const unsigned char> file, FT_Face face) noexcept {
        const FT_CharMap selected = face->charmap;
        const std::span<const unsigned char> cmap = sfnt_table(file, TTAG_cmap);
        if (selected == nullptr || cmap.size() < 4) return;
        const long format = FT_Get_CMap_Format(selected);
        if (format != 4 && format != 12) return;
        const std::size_t records = be16(cmap.data() + 2);
        if (cmap.size() < 4 + 8 * records) return;
        const unsigned char* found = nullptr;
        for (std::size_t i = 0; i < records; ++i) {
            const unsigned char* record = cmap.data() + 4 + 8 * i;
            if (be16(record) != selected->platform_id || be16(record + 2) != selected->encoding_id) continue;
            const std::size_t offset = be32(record + 4);
            if (offset > cmap.size() - 2 || be16(cmap.data() + offset) != format) continue;
            if (found != nullptr && found != cmap.data() + offset) return;  // ambiguous: ask FreeType
            found = cmap.data() + offset;
        }
        if (found == nullptr) return;
        const std::size_t room = static_cast<std::size_t>(cmap.data() + cmap.size() - found);
        if (format == 4) {
            if (room < 16) return;
            const std::size_t segments = be16(found + 6) / 2;
            if (room < 16 + 8 * segments) return;
            count_ = static_cast<std::uint32_t>(segments);
        } else {
            if (room < 16) return;
            const std::size_t groups = be32(found + 12);
            if ((room - 16) / 12 < groups) return;
            count_ = static_cast<std::uint32_t>(groups);
        }
        table_ = found;
        end_ = cmap.data() + cmap.size();
        format_ = static_cast<int>(format);
    }

    bool available() const noexcept { return format_ != 0; }

    // The glyph the subtable assigns to `c`, 0 when none (not yet checked against the glyph count).
    std::uint32_t glyph(char32_t c) const noexcept { return format_ == 4 ? segment_glyph(c) : group_glyph(c); }

    // Calls visit(first_page, pages, glyph) for every run of 256-character pages below U+10000
    // (pages first_page to first_page + pages - 1) whose characters glyph() maps, all through one
    // segment or group, to consecutive glyphs, the first of which is `glyph`. Visits nothing
    // unless the entries are strictly sorted by their last character, the order the lookup's
    // search relies on.
    template <class Visit>
    void for_each_linear_run(Visit visit) const {
        for (std::size_t index = 1; index < count_; ++index) {
            if (entry_end(index - 1) >= entry_end(index)) return;
        }
        for (std::size_t index = 0; index < count_; ++index) {
            // The characters the search finds this entry for, within the plane.
            const char32_t low = index == 0 ? entry_start(index) : std::max<char32_t>(entry_start(index), entry_end(index - 1) + 1);
            const char32_t high = std::min<char32_t>(entry_end(index), 0xFFFF);
            if (low > high || !maps_linearly(index)) continue;
            // The pages that lie wholly within low..high.
            const char32_t first_page = (low + 0xFF) >> 8;
            const char32_t end_page = (high + 1) >> 8;
            if (first_page >= end_page) continue;
            const char32_t start = first_page << 8;
            const std::uint64_t first_glyph = format_ == 4 ? segment_glyph_at(index, start) : group_first_glyph(index, start);
            const std::uint64_t limit = format_ == 4 ? 0xFFFFu : 0xFFFFFFFFu;  // no wrap within a page
            if (first_glyph + 0xFF <= limit) {
                const std::uint64_t within_limit = (limit - 0xFF - first_glyph) / 256 + 1;
                const auto pages = static_cast<char32_t>(std::min<std::uint64_t>(end_page - first_page, within_limit));
                visit(first_page, pages, static_cast<std::uint32_t>(first_glyph));
            }
            if (entry_end(index) >= 0xFFFF) return;
        }
    }

private:
    // Format 4: segments of 16-bit characters, sorted by their last character.
    std::uint32_t segment_glyph(char32_t c) const noexcept {
        if (c > 0xFFFF) return 0;
        const std::size_t index = first_reaching(table_ + 14, 2, c, [](const unsigned char* p) -> char32_t { return be16(p); });
        if (index == count_ || c < entry_start(index)) return 0;
        return segment_glyph_at(index, c);
    }

    // The glyph segment `index` gives to `c`, which lies within the segment.
    std::uint32_t segment_glyph_at(std::size_t index, char32_t c) const noexcept {
        const std::size_t stride = 2 * static_cast<std::size_t>(count_);
        const unsigned char* starts = table_ + 14 + stride + 2;
        const char32_t start = be16(starts + 2 * index);
        const unsigned delta = be16(starts + stride + 2 * index);
        const unsigned char* range_offset = starts + 2 * stride + 2 * index;
        const unsigned offset = be16(range_offset);
        if (offset == 0) return (c + delta) & 0xFFFFu;
        if (offset == 0xFFFFu) return 0;  // a broken segment, which FreeType ignores
        const unsigned char* entry = range_offset + offset + 2 * (c - start);
        if (entry + 2 > end_) return 0;
        const unsigned glyph = be16(entry);
        return glyph == 0 ? 0 : (glyph + delta) & 0xFFFFu;
    }

    // Format 12: groups of consecutive characters mapped to consecutive glyphs.
    std::uint32_t group_glyph(char32_t c) const noexcept {
        const std::size_t index =
            first_reaching(table_ + 20, 12, c, [](const unsigned char* p) -> char32_t { return be32(p); });
        if (index == count_ || c < entry_start(index)) return 0;
        return group_glyph_at(index, c);
    }

    // The glyph group `index` gives to `c`, which lies within the group.
    std::uint32_t group_glyph_at(std::size_t index, char32_t c) const noexcept {
        const std::uint64_t glyph = group_first_glyph(index, c);
        return glyph > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(glyph);
    }
    // The same before the check of its range.
    std::uint64_t group_first_glyph(std::size_t index, char32_t c) const noexcept {
        const unsigned char* group = table_ + 16 + 12 * index;
        return std::uint64_t{be32(group + 8)} + (c - be32(group));
    }

    // Whether entry `index` maps its characters to consecutive glyphs: every group does; a
    // segment does unless its glyphs come from the glyph array.
    bool maps_linearly(std::size_t index) const noexcept {
        return format_ == 12 || be16(table_ + 16 + 6 * static_cast<std::size_t>(count_) + 2 * index) == 0;
    }

    // The first and last character of segment or group `index`.
    char32_t entry_start(std::size_t index) const noexcept {
        return format_ == 4 ? be16(table_ + 16 + 2 * static_cast<std::size_t>(count_) + 2 * index)
                            : be32(table_ + 16 + 12 * index);
    }
    char32_t entry_end(std::size_t index) const noexcept {
        return format_ == 4 ? be16(table_ + 14 + 2 * index) : be32(table_ + 20 + 12 * index);
    }

    // The first of count_ sorted entries (`stride` bytes apart, read by `read`) that is >= c.
    template <class Read>
    std::size_t first_reaching(const unsigned char* first, std::size_t stride, char32_t c, Read read) const noexcept {
        std::size_t low = 0;
        std::size_t length = count_;
        while (length > 0) {
            const std::size_t half = length / 2;
            if (read(first + stride * (low + half)) < c) {
                low += half + 1;
                length -= half + 1;
            } else {
                length = half;
            }
        }
        return low;
    }

    const unsigned char* table_ = nullptr;
    const unsigned char* end_ = nullptr;  // of the cmap table
    std::uint32_t count_ = 0;             // segments or groups
    int format_ = 0;                      // 4 or 12; 0: ask FreeType
};

// The advance widths of the hmtx table, read in place: what FreeType returns for an unscaled
// advance, without going through its stream (whose position every read moves, so it would need
// the face's lock, and costs several times the lookup itself).
class AdvanceTable {
public:
    AdvanceTable() noexcept = default;
    AdvanceTable(std::span<const unsigned char> file, FT_Face face) noexcept {
        const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        const std::span<const unsigned char> hmtx = sfnt_table(file, TTAG_hmtx);
        if (hhea == nullptr || hhea->number_Of_HMetrics == 0) return;
        if (hmtx.size() < 4u * hhea->number_Of_HMetrics) return;
        metrics_ = hmtx.data();
        long_metrics_ = hhea->number_Of_HMetrics;
    }

    bool available() const noexcept { return metrics_ != nullptr; }
    const unsigned char* metrics() const noexcept { return metrics_; }
    // Glyphs below this have their own advance; the others share the last one's.
    std::uint32_t long_metrics() const noexcept { return long_metrics_; }

    // Glyphs past the long metrics share the last one's advance.
    std::uint16_t advance(std::uint32_t glyph) const noexcept {
        const std::uint32_t index = glyph < long_metrics_ ? glyph : long_metrics_ - 1;
        return be16(metrics_ + 4 * static_cast<std::size_t>(index));
    }

private:
    const unsigned char* metrics_ = nullptr;
    std::uint32_t long_metrics_ = 0;
};

}  // namespace

struct Face::Impl {
    std::span<const unsigned char> file;  // not owned: the caller's bytes outlive the face
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    float units_per_em = 0.0f;
    std::optional<float> ascender;
    std::uint32_t glyph_count = 0;
    CharacterMap characters;
    AdvanceTable advances;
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
    impl.characters = CharacterMap(impl.file, impl.face);
    impl.advances = AdvanceTable(impl.file, impl.face);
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
            if (utf8::is_control(static_cast<char32_t>(c))) set_advance(c, 0);
        }
        set_advance(U' ', 1);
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
// that chain: the lookups are independent of it, and the space and the controls need no branch.
// Their entries on page 0 of the index say 1 and 0 units: the space is its own advance times 1,
// a control the per-unit factor times 0. That product is a zero, and adding a zero leaves the
// width as it is (a width that begins at +0 is never -0), as long as the factor is finite.
template <bool SkipCodes, class Unit>
[[gnu::noinline]] IndexedRun<Unit> add_indexed(const Unit* p, const Unit* last, float width, float per_unit,
                                               float space, const unsigned char* const* pages) noexcept {
    const float factors[2] = {per_unit, space};
    for (; p != last; ++p) {
        const std::uint32_t c = *p;
        if (SkipCodes && c == kSectionSign) {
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
        width += factors[c == U' '] * static_cast<float>(be16(metric));
    }
    return {p, width};
}

}  // namespace

template <bool SkipCodes, class Unit>
float Face::add_advances(const Unit* p, const Unit* last, float size, float width) const noexcept {
    static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2 || sizeof(Unit) == 4);
    const float per_unit = size / units_per_em_;
    const float space = FontSystem::space_advance(size);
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
        if (SkipCodes && c == kSectionSign) {
            if (p != last) ++p;
            continue;
        }
        if (utf8::is_control(c)) continue;
        width += c == U' ' ? space : per_unit * advance_units(glyph_index(c));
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
                if (ch > U' ' && !utf8::is_control(ch)) mapped.push_back(ch);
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

GlyphBox Face::box(std::uint32_t glyph, float size) const {
    if (!(size > 0.0f)) return {};
    const float glyph_advance = advance(glyph, size);
    std::lock_guard lock(impl_->mutex);
    const Impl::Placement placement = impl_->place(glyph, scale_at(size), glyph_advance);
    if (placement.scale == 0) return GlyphBox{.advance = glyph_advance};
    return placement.box;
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

ZeroedBytes::ZeroedBytes(std::size_t capacity, std::size_t readable_past) : readable_past_(readable_past) {
    if (capacity > std::numeric_limits<std::size_t>::max() - readable_past) throw std::bad_alloc();
    capacity_ = capacity + readable_past;
    if (capacity_ == 0) return;
    data_ = static_cast<std::uint8_t*>(std::calloc(capacity_, 1));
    if (data_ == nullptr) throw std::bad_alloc();
}

ZeroedBytes::~ZeroedBytes() { std::free(data_); }

void ZeroedBytes::shrink(std::size_t size) noexcept {
    std::memset(data_ + size, 0, size_ - size);
    size_ = size;
}

void ZeroedBytes::grow(std::size_t count) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    if (count > kMax - size_ - readable_past_) throw std::bad_alloc();
    const std::size_t capacity = std::max(size_ + count + readable_past_, capacity_ > kMax / 2 ? kMax : 2 * capacity_);
    auto* const grown = static_cast<std::uint8_t*>(std::calloc(capacity, 1));
    if (grown == nullptr) throw std::bad_alloc();
    if (size_ != 0) std::memcpy(grown, data_, size_);
    std::free(data_);
    data_ = grown;
    capacity_ = capacity;
}

// ---------------------------------------------------------------------------------------------
// Slots

namespace {

// Storage whose value is never destroyed: the process-wide faces stay until the process ends,
// also while other threads still measure during exit.
template <class T>
union Forever {
    T value;
    constexpr Forever() : value() {}
    ~Forever() {}
};

constinit Forever<OnceCell<Face>> g_enchanting;
constinit Forever<OnceCell<Face>> g_illager;

const Face& load_once(const OnceCell<Face>& cell, FaceId id, const char* failure) {
    return cell.get([&] {
        try {
            auto face = std::make_unique<Face>(embedded_face(id));
            g_face_loads[static_cast<std::size_t>(id)].fetch_add(1, std::memory_order_relaxed);
            return face;
        } catch (const InternalFailure& error) {
            throw InternalFailure(std::string(failure) + ": " + error.what());
        }
    });
}

FaceId main_face(FontVersion version, FontVariant variant) noexcept {
    const int first = version == FontVersion::Legacy ? static_cast<int>(FaceId::LegacyRegular)
                                                     : static_cast<int>(FaceId::ModernRegular);
    return static_cast<FaceId>(first + static_cast<int>(variant));
}

constexpr float kSpaceAdvancePerSize = 0.4f;
// The ascent, as a fraction of the size, of a face without horizontal line metrics.
constexpr float kFallbackAscentPerSize = 0.8f;

}  // namespace

struct FontSystem::Slots {
    OnceCell<Face> faces[4];  // by FontVariant value
};

FontSystem::FontSystem(FontVersion version) : version_(version), slots_(std::make_unique<Slots>()) {}
FontSystem FontSystem::legacy() { return FontSystem(FontVersion::Legacy); }
FontSystem FontSystem::modern() { return FontSystem(FontVersion::Modern); }
FontSystem::FontSystem(FontSystem&&) noexcept = default;
FontSystem& FontSystem::operator=(FontSystem&&) noexcept = default;
FontSystem::~FontSystem() = default;

const Face& FontSystem::font_for_variant(FontVariant variant) const {
    const auto index = static_cast<std::size_t>(variant);
    if (index >= std::size(slots_->faces)) throw InternalFailure("unknown font variant");
    return load_once(slots_->faces[index], main_face(version_, variant), "Failed to load font");
}

const Face& FontSystem::font_for_family(FontFamily family) const {
    switch (family) {
        case FontFamily::Minecraft: return font_for_variant(FontVariant::Regular);
        case FontFamily::Enchanting: return load_once(g_enchanting.value, FaceId::Enchanting, "Failed to load enchanting font");
        default: return load_once(g_illager.value, FaceId::Illager, "Failed to load illager font");
    }
}

float FontSystem::space_advance(float size) noexcept { return size * kSpaceAdvancePerSize; }

float FontSystem::measure_char(char32_t c, FontVariant variant, float size) const {
    if (c == U' ') return space_advance(size);
    return font_for_variant(variant).char_advance(c, size);
}

float FontSystem::measure_char_family(char32_t c, FontFamily family, float size) const {
    if (c == U' ') return space_advance(size);
    return font_for_family(family).char_advance(c, size);
}

namespace {

// Reads the characters of a UTF-8 text, decoding each in place.
class Utf8Reader {
public:
    explicit Utf8Reader(std::string_view text) noexcept : text_(text) {}
    bool done() const noexcept { return pos_ >= text_.size(); }
    char32_t next() noexcept { return utf8::decode(text_, pos_); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The width of the characters `reader` gives, less legacy codes when `skip_codes` and less
// control characters, each measured in the face that `face_of` gives; the face is reached only
// for a character other than the space.
template <class Reader, class FaceOf>
float measure_run(Reader reader, float size, bool skip_codes, FaceOf face_of) {
    float width = 0.0f;
    const Face* face = nullptr;
    while (!reader.done()) {
        const char32_t c = reader.next();
        if (skip_codes && c == kSectionSign) {
            if (!reader.done()) reader.next();  // the code character, whatever it is
            continue;
        }
        if (utf8::is_control(c)) continue;
        if (c == U' ') {
            width += FontSystem::space_advance(size);
            continue;
        }
        if (face == nullptr) face = &face_of();
        width += face->char_advance(c, size);
    }
    return width;
}

// measure_run over code points: the spaces, controls and codes before the first character drawn
// from a face are measured here, and the face, reached only then, adds the rest.
template <bool SkipCodes, class Unit, class FaceOf>
float measure_units(std::span<const Unit> units, float size, FaceOf face_of) {
    float width = 0.0f;
    const Unit* p = units.data();
    const Unit* const last = p + units.size();
    for (; p != last; ++p) {
        const char32_t c = *p;
        if (SkipCodes && c == kSectionSign) {
            if (++p == last) break;
            continue;
        }
        if (utf8::is_control(c)) continue;
        if (c != U' ') return face_of().template add_advances<SkipCodes>(p, last, size, width);
        width += FontSystem::space_advance(size);
    }
    return width;
}

template <bool SkipCodes, class FaceOf>
float measure_code_points(const CodePoints& text, float size, FaceOf face_of) {
    return with_units(text, [&](auto units) { return measure_units<SkipCodes>(units, size, face_of); });
}

}  // namespace

float FontSystem::measure_text_styled(std::string_view text, FontVariant variant, float size) const {
    return measure_run(Utf8Reader(text), size, true, [&]() -> const Face& { return font_for_variant(variant); });
}

float FontSystem::measure_text_family(std::string_view text, FontFamily family, float size) const {
    return measure_run(Utf8Reader(text), size, false, [&]() -> const Face& { return font_for_family(family); });
}

float FontSystem::measure_text(const CodePoints& text, float size) const {
    return measure_code_points<true>(text, size, [&]() -> const Face& { return font_for_variant(FontVariant::Regular); });
}

float FontSystem::measure_text_family(const CodePoints& text, FontFamily family, float size) const {
    return measure_code_points<false>(text, size, [&]() -> const Face& { return font_for_family(family); });
}

float FontSystem::ascent_ratio(FontVariant variant) const {
    const Face& face = font_for_variant(variant);
    const std::optional<float> ascender = face.ascender();
    if (!ascender) return kFallbackAscentPerSize;
    const float per_unit = 16.0f / face.units_per_em();
    const float ascent_at_16 = per_unit * *ascender;
    return ascent_at_16 * 0.0625f;
}

float FontSystem::family_baseline(FontFamily family, float size) const {
    const Face& face = font_for_family(family);
    const std::optional<float> ascender = face.ascender();
    return ascender ? (size / face.units_per_em()) * *ascender : kFallbackAscentPerSize * size;
}

std::size_t face_load_count(FaceId id) noexcept {
    return g_face_loads[static_cast<std::size_t>(id)].load(std::memory_order_relaxed);
}

}  // namespace quarnel
