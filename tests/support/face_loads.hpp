#pragma once
// How often the embedded faces have been parsed in this process. font_system.cpp keeps the
// counts in test builds only (QUARNEL_FACE_LOAD_COUNTS, set with QUARNEL_BUILD_TESTS); the tests
// read them to check that a face loads once and only when it is needed.

#include <cstddef>

#include "core/faces/faces.hpp"

namespace quarnel {

// Successful loads of one embedded face.
std::size_t face_load_count(FaceId id) noexcept;

// Successful loads of all of them.
inline std::size_t face_load_count() noexcept {
    std::size_t total = 0;
    for (int i = 0; i < kFaceCount; ++i) total += face_load_count(static_cast<FaceId>(i));
    return total;
}

}  // namespace quarnel
