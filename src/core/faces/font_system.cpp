// The lazily loaded face slots of a FontSystem and the measurement of text in them.

#include "core/faces/font_system.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>

#include "core/base/error.hpp"
#include "core/base/once_cell.hpp"
#include "core/faces/faces.hpp"

namespace quarnel {

namespace {

#ifdef QUARNEL_FACE_LOAD_COUNTS
// Successful parses of each embedded face, by FaceId, in test builds only: the tests read them to
// check that faces load once and only when needed (tests/support/face_loads.hpp).
std::array<std::atomic<std::size_t>, kFaceCount> g_face_loads{};
#endif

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
#ifdef QUARNEL_FACE_LOAD_COUNTS
            g_face_loads[static_cast<std::size_t>(id)].fetch_add(1, std::memory_order_relaxed);
#endif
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

float FontSystem::measure_char(char32_t c, FontVariant variant, float size) const {
    if (advance_of(c) == Advance::Space) return space_advance(size);
    return font_for_variant(variant).char_advance(c, size);
}

namespace {

// The width of the code points, less legacy codes when `SkipCodes` and less control characters:
// the spaces, controls and codes before the first character drawn from a face are measured here,
// and the face, reached only then, adds the rest.
template <bool SkipCodes, class Unit, class FaceOf>
float measure_units(std::span<const Unit> units, float size, FaceOf face_of) {
    float width = 0.0f;
    const Unit* p = units.data();
    const Unit* const last = p + units.size();
    for (; p != last; ++p) {
        switch (advance_of<SkipCodes>(*p)) {
            case Advance::Code:
                if (++p == last) return width;
                break;
            case Advance::Nothing: break;
            case Advance::Space: width += space_advance(size); break;
            case Advance::Glyph: return face_of().template add_advances<SkipCodes>(p, last, size, width);
        }
    }
    return width;
}

template <bool SkipCodes, class FaceOf>
float measure_code_points(const CodePoints& text, float size, FaceOf face_of) {
    return with_units(text, [&](auto units) { return measure_units<SkipCodes>(units, size, face_of); });
}

}  // namespace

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

#ifdef QUARNEL_FACE_LOAD_COUNTS
std::size_t face_load_count(FaceId id) noexcept {
    return g_face_loads[static_cast<std::size_t>(id)].load(std::memory_order_relaxed);
}
#endif

}  // namespace quarnel