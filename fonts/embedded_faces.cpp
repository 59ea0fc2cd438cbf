// The embedded faces: the generated embedded_faces.S places each font file whole in read-only
// data between a start and an end symbol; this file only turns those bounds into spans.

#include "core/faces.hpp"

#include <array>

// Hidden in the assembler file too, so the references resolve inside the module, PC-relative.
#define QUARNEL_FACE_BOUNDS(name)                                                           \
    [[gnu::visibility("hidden")]] extern const std::byte quarnel_face_##name##_start[];   \
    [[gnu::visibility("hidden")]] extern const std::byte quarnel_face_##name##_end[];

extern "C" {
QUARNEL_FACE_BOUNDS(legacy_regular)
QUARNEL_FACE_BOUNDS(legacy_bold)
QUARNEL_FACE_BOUNDS(legacy_italic)
QUARNEL_FACE_BOUNDS(legacy_bold_italic)
QUARNEL_FACE_BOUNDS(modern_regular)
QUARNEL_FACE_BOUNDS(modern_bold)
QUARNEL_FACE_BOUNDS(modern_italic)
QUARNEL_FACE_BOUNDS(modern_bold_italic)
QUARNEL_FACE_BOUNDS(enchanting)
QUARNEL_FACE_BOUNDS(illager)
}

#undef QUARNEL_FACE_BOUNDS

namespace quarnel {

namespace {

struct FaceBounds {
    const std::byte* start;
    const std::byte* end;
};

// In the order of FaceId.
constexpr std::array<FaceBounds, kFaceCount> kFaces{{
    {quarnel_face_legacy_regular_start, quarnel_face_legacy_regular_end},
    {quarnel_face_legacy_bold_start, quarnel_face_legacy_bold_end},
    {quarnel_face_legacy_italic_start, quarnel_face_legacy_italic_end},
    {quarnel_face_legacy_bold_italic_start, quarnel_face_legacy_bold_italic_end},
    {quarnel_face_modern_regular_start, quarnel_face_modern_regular_end},
    {quarnel_face_modern_bold_start, quarnel_face_modern_bold_end},
    {quarnel_face_modern_italic_start, quarnel_face_modern_italic_end},
    {quarnel_face_modern_bold_italic_start, quarnel_face_modern_bold_italic_end},
    {quarnel_face_enchanting_start, quarnel_face_enchanting_end},
    {quarnel_face_illager_start, quarnel_face_illager_end},
}};

}  // namespace

std::span<const std::byte> embedded_face(FaceId id) noexcept {
    const auto index = static_cast<int>(id);
    if (index < 0 || index >= kFaceCount) {
        return {};
    }
    const FaceBounds& face = kFaces[static_cast<std::size_t>(index)];
    return {face.start, face.end};
}

}  // namespace quarnel
