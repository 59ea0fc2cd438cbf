/*
 * Finds a face's character map and advance table directly in the font file's bytes. Both
 * constructors look their table up in the sfnt directory, take from FreeType which subtable or how
 * many entries to expect, and set their members only after the size checks pass. The members point
 * into `file` without copying, so its bytes must outlive both objects, and `face` must be parsed
 * from those same bytes.
 */
#include "core/faces/sfnt_tables.hpp"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace quarnel::sfnt {
namespace {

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
        // Comparing with the space left avoids a sum that could wrap: in 1000 bytes, offset 900
        // with length 200 fails because 200 > 100.
        if (offset > file.size() || length > file.size() - offset) return {};
        return file.subspan(offset, length);
    }
    return {};
}

}  // namespace

CharacterMap::CharacterMap(std::span<const unsigned char> file, FT_Face face) noexcept {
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
        // Several records may share one subtable; only a second offset is ambiguous.
        if (found != nullptr && found != cmap.data() + offset) return;  // ambiguous: ask FreeType
        found = cmap.data() + offset;
    }
    if (found == nullptr) return;
    const std::size_t room = static_cast<std::size_t>(cmap.data() + cmap.size() - found);
    if (format == 4) {
        if (room < 16) return;
        // The field holds twice the segment count: 20 means 10 segments, needing 16 + 80 = 96
        // bytes.
        const std::size_t segments = be16(found + 6) / 2;
        if (room < 16 + 8 * segments) return;
        count_ = static_cast<std::uint32_t>(segments);
    } else {
        if (room < 16) return;
        const std::size_t groups = be32(found + 12);
        // Dividing keeps a huge group count from overflowing: 100 bytes of room allow (100 - 16) /
        // 12 = 7 groups.
        if ((room - 16) / 12 < groups) return;
        count_ = static_cast<std::uint32_t>(groups);
    }
    table_ = found;
    end_ = cmap.data() + cmap.size();
    format_ = static_cast<int>(format);
}

AdvanceTable::AdvanceTable(std::span<const unsigned char> file, FT_Face face) noexcept {
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const std::span<const unsigned char> hmtx = sfnt_table(file, TTAG_hmtx);
    if (hhea == nullptr || hhea->number_Of_HMetrics == 0) return;
    // Each long entry takes 4 bytes, so 3 entries need 12.
    if (hmtx.size() < 4u * hhea->number_Of_HMetrics) return;
    metrics_ = hmtx.data();
    long_metrics_ = hhea->number_Of_HMetrics;
}

}  // namespace quarnel::sfnt
