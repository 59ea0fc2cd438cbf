#pragma once
// The ten TrueType faces compiled into the module as constant data.

#include <cstddef>
#include <span>

namespace quarnel {

// One embedded face. The numbering is internal; callers select faces through FontSystem.
enum class FaceId : int {
#define QUARNEL_FACE(enumerator, file_stem) enumerator,
#include "core/faces/face_list.def"
#undef QUARNEL_FACE
};

inline constexpr int kFaceCount = 0
#define QUARNEL_FACE(enumerator, file_stem) +1
#include "core/faces/face_list.def"
#undef QUARNEL_FACE
    ;

// The complete font file of a face. The bytes live in the module's read-only data for the whole
// life of the process; nothing is parsed or copied here.
std::span<const std::byte> embedded_face(FaceId id) noexcept;

}  // namespace quarnel
