#pragma once
// The ten TrueType faces compiled into the module as constant data.

#include <cstddef>
#include <span>

namespace quarnel {

// One embedded face. The numbering is internal; callers select faces through FontSystem.
enum class FaceId : int {
    LegacyRegular = 0,
    LegacyBold = 1,
    LegacyItalic = 2,
    LegacyBoldItalic = 3,
    ModernRegular = 4,
    ModernBold = 5,
    ModernItalic = 6,
    ModernBoldItalic = 7,
    Enchanting = 8,
    Illager = 9,
};

inline constexpr int kFaceCount = 10;

// The complete font file of a face. The bytes live in the module's read-only data for the whole
// life of the process; nothing is parsed or copied here.
std::span<const std::byte> embedded_face(FaceId id) noexcept;

}  // namespace quarnel
