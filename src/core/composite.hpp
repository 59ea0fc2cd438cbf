#pragma once
// Compositing one colour onto RGBA pixels (the layout of render.hpp), in integer arithmetic with
// every division rounding down.

#include <algorithm>
#include <cstdint>

namespace quarnel {

// Source-over of one packed colour (red in bits 0-7 ... alpha in 24-31), its channels unpacked
// once per glyph. Leaves the pixel unchanged when coverage x alpha is below 255.
struct SourceOver {
    std::uint32_t r, g, b, a;

    explicit constexpr SourceOver(std::uint32_t packed) noexcept
        : r(packed & 0xFF), g((packed >> 8) & 0xFF), b((packed >> 16) & 0xFF), a(packed >> 24) {}

    void operator()(std::uint8_t* p, std::uint32_t coverage) const noexcept {
        const std::uint32_t s = coverage * a;
        if (s < 255) return;  // the source alpha would be 0
        const std::uint32_t source_alpha = s / 255;
        const std::uint32_t k = (255 - source_alpha) * p[3];
        if (k == 0) {  // opaque source or transparent destination: (X * sA) / sA is X exactly
            p[0] = static_cast<std::uint8_t>(r);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(b);
            p[3] = static_cast<std::uint8_t>(source_alpha);
            return;
        }
        const std::uint32_t out_alpha = source_alpha + k / 255;
        const auto channel = [&](std::uint32_t source, std::uint32_t dest) {
            return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (source * source_alpha + dest * k / 255) / out_alpha));
        };
        p[0] = channel(r, p[0]);
        p[1] = channel(g, p[1]);
        p[2] = channel(b, p[2]);
        p[3] = static_cast<std::uint8_t>(out_alpha);
    }
};

}  // namespace quarnel
