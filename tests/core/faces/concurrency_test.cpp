// Concurrent use of the font set, meant to run under ThreadSanitizer as well: many threads load
// every slot of several systems at once, the process-wide family faces race for their first
// load, systems are made and destroyed while others measure and render, and one-time cells whose
// makers fail are retried by their waiters. Every result must equal the single-threaded one.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <barrier>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/faces/font_system.hpp"
#include "support/face_loads.hpp"
#include "support/measure.hpp"
#include "support/raster.hpp"
#include "core/layout/layout.hpp"
#include "core/base/once_cell.hpp"
#include "core/layout/render.hpp"
#include "core/text/text.hpp"

namespace quarnel {
namespace {

using testing_support::measure_family_utf8;
using testing_support::measure_styled_utf8;

constexpr int kThreads = 32;
constexpr FontVariant kVariants[] = {FontVariant::Regular, FontVariant::Bold, FontVariant::Italic,
                                     FontVariant::BoldItalic};
constexpr FontFamily kFamilies[] = {FontFamily::Minecraft, FontFamily::Enchanting, FontFamily::Illager};
constexpr const char* kSample = "Hello, world! \xc3\xa9\xc3\xa8 \xe2\x82\xac 123";  // é è €

FontSystem system_of(FontVersion version) {
    return version == FontVersion::Legacy ? FontSystem::legacy() : FontSystem::modern();
}

// What one thread observes of one slot: the width of the sample, one glyph's coverage, the face.
struct SlotResult {
    float width = 0.0f;
    std::vector<std::uint8_t> coverage;
    const Face* face = nullptr;

    friend bool operator==(const SlotResult&, const SlotResult&) = default;
};

SlotResult observe(const FontSystem& fonts, FontVariant variant) {
    return {measure_styled_utf8(fonts, kSample, variant, 16.0f), rasterize(fonts, U'g', variant, 24.0f).coverage,
            &fonts.font_for_variant(variant)};
}

// Runs body(thread index) on kThreads threads released together.
template <class Body>
void on_all_threads(Body body) {
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            body(t);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

TEST(Concurrency, EverySlotOfEverySystemLoadsOnceUnderConcurrentFirstUse) {
    // Two systems per version, sixteen slots, each reached first by many threads at once, each
    // thread in its own order.
    std::vector<FontSystem> systems;
    for (const FontVersion version : {FontVersion::Legacy, FontVersion::Modern, FontVersion::Legacy, FontVersion::Modern}) {
        systems.push_back(system_of(version));
    }
    constexpr std::size_t kSlots = 16;
    std::array<SlotResult, kSlots> expected;  // from separate systems, one thread
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        const FontSystem reference = system_of(systems[slot / 4].version());
        expected[slot] = observe(reference, kVariants[slot % 4]);
    }
    const std::size_t loads_before = face_load_count();
    std::vector<std::array<SlotResult, kSlots>> seen(kThreads);
    on_all_threads([&](int t) {
        for (std::size_t i = 0; i < kSlots; ++i) {
            const std::size_t slot = (i * 7 + static_cast<std::size_t>(t)) % kSlots;  // 7 is coprime to 16
            seen[static_cast<std::size_t>(t)][slot] = observe(systems[slot / 4], kVariants[slot % 4]);
        }
    });
    EXPECT_EQ(face_load_count() - loads_before, kSlots);
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        const Face* face = &systems[slot / 4].font_for_variant(kVariants[slot % 4]);
        for (int t = 0; t < kThreads; ++t) {
            const SlotResult& got = seen[static_cast<std::size_t>(t)][slot];
            EXPECT_EQ(got.face, face) << "slot " << slot << ", thread " << t;
            EXPECT_EQ(got.width, expected[slot].width) << "slot " << slot << ", thread " << t;
            EXPECT_EQ(got.coverage, expected[slot].coverage) << "slot " << slot << ", thread " << t;
        }
    }
}

TEST(Concurrency, FamilyFacesAreSharedAndLoadAtMostOncePerProcess) {
    // Fresh systems of both versions race for the two process-wide faces.
    std::vector<std::array<const Face*, 2>> faces(kThreads);
    std::vector<std::array<float, 2>> widths(kThreads);
    on_all_threads([&](int t) {
        const FontSystem fonts = system_of(t % 2 == 0 ? FontVersion::Legacy : FontVersion::Modern);
        const auto i = static_cast<std::size_t>(t);
        const FontFamily first = t % 3 == 0 ? FontFamily::Illager : FontFamily::Enchanting;
        const FontFamily second = first == FontFamily::Illager ? FontFamily::Enchanting : FontFamily::Illager;
        for (const FontFamily family : {first, second}) {
            const std::size_t k = family == FontFamily::Enchanting ? 0 : 1;
            faces[i][k] = &fonts.font_for_family(family);
            widths[i][k] = measure_family_utf8(fonts, "abc xyz", family, 16.0f);
        }
    });
    // Whichever test used them first, each has been parsed exactly once in this process.
    EXPECT_EQ(face_load_count(FaceId::Enchanting), 1u);
    EXPECT_EQ(face_load_count(FaceId::Illager), 1u);
    const FontSystem reference = FontSystem::modern();
    const std::array<float, 2> expected = {measure_family_utf8(reference, "abc xyz", FontFamily::Enchanting, 16.0f),
                                           measure_family_utf8(reference, "abc xyz", FontFamily::Illager, 16.0f)};
    for (int t = 0; t < kThreads; ++t) {
        const auto i = static_cast<std::size_t>(t);
        EXPECT_EQ(faces[i][0], &reference.font_for_family(FontFamily::Enchanting)) << "thread " << t;
        EXPECT_EQ(faces[i][1], &reference.font_for_family(FontFamily::Illager)) << "thread " << t;
        EXPECT_EQ(widths[i], expected) << "thread " << t;
    }
}

TEST(Concurrency, SystemsComeAndGoWhileOthersMeasureAndRender) {
    const FontSystem shared = FontSystem::modern();
    const Quarnel text = Quarnel::parse("\xc2\xa7" "aHello \xc2\xa7lworld\xc2\xa7r and \xc2\xa7oitalics\nline two");
    const LayoutSettings settings{60.0f, 16.0f, -1.0f, true, TextAlign::Center};
    const auto render = [&](const FontSystem& fonts) {
        const RgbaImage image = render_image(fonts, text.spans(), 96, 48, settings);
        return std::vector<std::uint8_t>(image.bytes().begin(), image.bytes().end());
    };
    const std::vector<std::uint8_t> expected_modern = render(FontSystem::modern());
    const std::vector<std::uint8_t> expected_legacy = render(FontSystem::legacy());
    std::array<float, 3> expected_family{};
    for (std::size_t k = 0; k < 3; ++k) expected_family[k] = measure_family_utf8(shared, kSample, kFamilies[k], 9.5f);
    std::atomic<int> mismatches{0};
    on_all_threads([&](int t) {
        for (int round = 0; round < 12; ++round) {
            if (t % 2 == 0) {  // a fresh system of its own, destroyed at the end of the round
                const FontSystem own = system_of(round % 2 == 0 ? FontVersion::Legacy : FontVersion::Modern);
                if (render(own) != (round % 2 == 0 ? expected_legacy : expected_modern)) ++mismatches;
            } else {
                if (render(shared) != expected_modern) ++mismatches;
            }
            const std::size_t k = static_cast<std::size_t>(t + round) % 3;
            if (measure_family_utf8(shared, kSample, kFamilies[k], 9.5f) != expected_family[k]) ++mismatches;
        }
    });
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(Concurrency, WaitersRetryFailedMakersOfManyCells) {
    // Each cell's maker fails twice before it succeeds; every thread asks for every cell until it
    // gets a value. Every cell must end up made by exactly one successful maker, seen by all.
    constexpr std::size_t kCells = 64;
    constexpr int kFailuresPerCell = 2;
    std::array<OnceCell<std::string>, kCells> cells;
    std::array<std::atomic<int>, kCells> attempts{};
    std::vector<std::array<const std::string*, kCells>> seen(kThreads);
    std::atomic<int> failures_seen{0};
    on_all_threads([&](int t) {
        for (std::size_t i = 0; i < kCells; ++i) {
            const std::size_t c = (i + static_cast<std::size_t>(t) * 5) % kCells;
            for (;;) {
                try {
                    seen[static_cast<std::size_t>(t)][c] = &cells[c].get([&] {
                        if (attempts[c].fetch_add(1) < kFailuresPerCell) throw std::runtime_error("not yet");
                        return std::make_unique<std::string>("cell " + std::to_string(c));
                    });
                    break;
                } catch (const std::runtime_error&) {
                    ++failures_seen;
                }
            }
        }
    });
    EXPECT_EQ(failures_seen.load(), static_cast<int>(kCells) * kFailuresPerCell);
    for (std::size_t c = 0; c < kCells; ++c) {
        EXPECT_EQ(attempts[c].load(), kFailuresPerCell + 1) << "cell " << c;
        const std::string* value = &cells[c].get([]() -> std::unique_ptr<std::string> { throw std::logic_error("made twice"); });
        EXPECT_EQ(*value, "cell " + std::to_string(c));
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[static_cast<std::size_t>(t)][c], value) << "cell " << c;
    }
}

}  // namespace
}  // namespace quarnel
