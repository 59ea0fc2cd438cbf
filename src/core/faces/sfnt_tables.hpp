#pragma once
// The sfnt tables that measuring reads in place, the character map subtable FreeType selected and
// the advance widths, big-endian as in the file: FreeType's own lookups need the face's lock and
// cost several times as much.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quarnel::sfnt {

inline std::uint16_t be16(const unsigned char* p) noexcept { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

inline std::uint32_t be32(const unsigned char* p) noexcept {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The character map subtable that FreeType selected for the face (format 4 or 12), read with
// FreeType's lookup rules. Any other format, or a table that cannot be located unambiguously,
// leaves the lookup to FreeType.
class CharacterMap {
public:
    CharacterMap() noexcept = default;
    CharacterMap(std::span<const unsigned char> file, FT_Face face) noexcept;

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

// The advance widths of the hmtx table: what FreeType returns for an unscaled advance, without its
// stream, whose position every read moves.
class AdvanceTable {
public:
    AdvanceTable() noexcept = default;
    AdvanceTable(std::span<const unsigned char> file, FT_Face face) noexcept;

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

}  // namespace quarnel::sfnt
