#pragma once
// The font set: the enumerations that select a face, and FontSystem, one version's faces in
// lazily loaded slots, with the measurement of text in them.

#include <cstdint>
#include <memory>

#include "core/base/code_points.hpp"
#include "core/faces/face.hpp"

namespace quarnel {

enum class FontVersion : std::uint8_t { Legacy = 0, Modern = 1 };
enum class FontVariant : std::uint8_t { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };
enum class FontFamily : std::uint8_t { Minecraft = 0, Enchanting = 1, Illager = 2 };

// 1 for bold plus 2 for italic.
constexpr FontVariant variant_for(bool bold, bool italic) noexcept {
    return static_cast<FontVariant>((bold ? 1 : 0) + (italic ? 2 : 0));
}

// One version's four main faces, each parsed on first use, exactly once, also under concurrent
// first use. Two systems never share a main face. The Enchanting and Illager faces are parsed at
// most once per process and shared by all systems. Movable; not copyable.
class FontSystem {
public:
    static FontSystem legacy();
    static FontSystem modern();
    FontSystem(FontSystem&&) noexcept;
    FontSystem& operator=(FontSystem&&) noexcept;
    ~FontSystem();

    FontVersion version() const noexcept { return version_; }

    // Load on first use; throw InternalFailure ("Failed to load font: ...") when a face cannot be
    // parsed, leaving the slot empty so that the next use tries again.
    const Face& font_for_variant(FontVariant variant) const;
    // Minecraft: font_for_variant(Regular); Enchanting and Illager: the process-wide faces (any
    // value other than Minecraft and Enchanting selects Illager).
    const Face& font_for_family(FontFamily family) const;

    // The advance of `c` where a measuring loop finds a Space or a Glyph (see advance_of): the
    // space measures space_advance(size) without touching a face.
    float measure_char(char32_t c, FontVariant variant, float size) const;
    // The width of text in code points in the regular face: legacy codes ("§" and the character
    // after it) and control characters are skipped.
    float measure_text(const CodePoints& text, float size) const;
    // The same in the family's face, only control characters skipped: "§" is measured like any
    // other character.
    float measure_text_family(const CodePoints& text, FontFamily family, float size) const;
    // The ascender at 16 px divided by 16; 0.8 when the face has no horizontal line metrics.
    float ascent_ratio(FontVariant variant) const;
    // Pixels from the top of a line set at `size` in the family's face down to its baseline: the
    // scaled ascender, or 0.8 x size when the face has no horizontal line metrics.
    float family_baseline(FontFamily family, float size) const;

private:
    explicit FontSystem(FontVersion version);
    struct Slots;
    FontVersion version_;
    std::unique_ptr<Slots> slots_;
};

}  // namespace quarnel
