/*
 * Checks the window and texture arithmetic on its own, then a whole video system running on SDL.
 * The arithmetic tests are plain tables and open nothing. The fixture opens a fresh VideoSystem
 * for each of its tests, which inspect the SDL objects directly: the window-format surface shows
 * what the palette did, and the renderer's pixels show what the scaling did. The last test makes
 * creation fail and needs SDL to have no other holds in the process.
 */
#include "engine_core/video_system/video_system.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>

#include "engine_core/video_system/video_imp/video_imp.hpp"
#include "testing/environment.hpp"

namespace engine_core::video_system {
namespace {

using video_imp::TextureSize;
using video_imp::WindowPosition;

TEST(VideoImp, CentresTheWindowOnDisplayZero) {
    struct Case {
        int display_width, display_height;
        WindowPosition position;
    };
    // Half of what the window leaves over: (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84. At
    // 641x481 the halves of -159 and -119 are cut toward zero, to -79 and -59.
    const Case cases[] = {
        {1024, 768, {112, 84}}, {1920, 1080, {560, 240}}, {800, 600, {0, 0}},
        {640, 480, {-80, -60}},  // smaller than the window: off the top left
        {641, 481, {-79, -59}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(video_imp::centred_window_position(c.display_width, c.display_height), c.position)
            << c.display_width << "x" << c.display_height;
    }
}

TEST(VideoImp, AsksForVerticalSyncOnlyWithAKnownRefreshRate) {
    struct Case {
        int refresh_rate;
        std::uint32_t flags;
    };
    // 8 is the target-texture flag alone; 12 adds 4 for vertical sync.
    for (const Case c : {Case{0, 8}, Case{60, 12}, Case{144, 12}}) {
        EXPECT_EQ(video_imp::renderer_flags(c.refresh_rate), c.flags)
            << "refresh rate " << c.refresh_rate;
    }
}

TEST(VideoImp, UpscaledTextureIsAWholeMultipleCoveringTheOutput) {
    struct Case {
        std::uint32_t output_width, output_height;
        TextureSize size;
    };
    // The multiple covers the 16:10 box inside the output, not the output itself, so 1280x1024
    // gives 1280x800. For 1920x1080 the height sets the box, 1728x1080, and both factors round up
    // to 6: 1920x1200.
    const Case cases[] = {
        {1920, 1080, {1920, 1200}}, {800, 600, {960, 600}},     {1280, 1024, {1280, 800}},
        {320, 240, {320, 200}},     {2560, 1600, {2560, 1600}},  // exactly 16:10
        {640, 401, {640, 400}},                                  // a hair taller than 16:10
        {321, 200, {320, 200}},                                  // a hair wider
        {100, 1000, {320, 200}},                                 // factors below 1 become 1
        {0, 0, {320, 200}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(video_imp::upscaled_texture_size(c.output_width, c.output_height), c.size)
            << c.output_width << "x" << c.output_height;
    }
}

TEST(VideoImp, ForcesTheMinimizeHintOnTwoVersionsOnly) {
    struct Case {
        SDL_version version;
        bool hint;
    };
    // 2.0.15 lies between the two versions, and 2.1.14 has a matching patch number under another
    // minor version.
    const Case cases[] = {
        {{2, 0, 14}, true},  {{2, 0, 16}, true},  {{2, 0, 15}, false},
        {{2, 0, 18}, false}, {{2, 1, 14}, false}, {{2, 26, 5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(video_imp::needs_minimize_hint(c.version), c.hint)
            << int{c.version.major} << "." << int{c.version.minor} << "." << int{c.version.patch};
    }
}

// One video system at a time, opened on SDL's dummy driver.
class VideoSystemTest : public testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion here keeps the test body from running, so the tests can use `video`
        // without a null check.
        auto made = VideoSystem::create();
        ASSERT_TRUE(made) << made.error();
        video = std::make_unique<VideoSystem>(std::move(*made));
    }

    // The colour that the palette blit put at (x, y) of the window-format surface.
    SDL_Color converted(int x, int y) const {
        const SDL_Surface* surface = video->video->window_surface.get();
        // Rows are pitch bytes apart, which can be more than their pixels take, while columns
        // advance by the size of a pixel. The copy below reads just that many bytes and leaves the
        // rest of `pixel` zero.
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + x * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        SDL_Color c{};
        SDL_GetRGBA(pixel, surface->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    }

    std::unique_ptr<VideoSystem> video;
};

TEST_F(VideoSystemTest, OpensAClearedScreenAndItsTextures) {
    EXPECT_EQ(video->screen.height, 200u);
    EXPECT_EQ(video->screen.width, 320u);
    EXPECT_EQ(video->screen.pixels, std::vector<std::uint8_t>(64000, 0));

    SDL_Window* window = video->video->canvas.window.get();
    int min_width = 0, min_height = 0;
    SDL_GetWindowMinimumSize(window, &min_width, &min_height);
    EXPECT_EQ(min_width, 320);
    EXPECT_EQ(min_height, 240);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);

    std::uint32_t format = 0;
    int access = 0, width = 0, height = 0;
    ASSERT_EQ(
        SDL_QueryTexture(video->video->streaming_texture.get(), &format, &access, &width, &height),
        0);
    EXPECT_EQ(format, video->video->window_format);
    EXPECT_EQ(access, SDL_TEXTUREACCESS_STREAMING);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);

    int output_width = 0, output_height = 0;
    ASSERT_EQ(SDL_GetRendererOutputSize(video->video->canvas.renderer.get(), &output_width,
                                        &output_height),
              0);
    // Worked out from the live output size instead of a fixed number, because the window's real
    // size depends on the video driver.
    const TextureSize expected = video_imp::upscaled_texture_size(output_width, output_height);
    ASSERT_EQ(
        SDL_QueryTexture(video->video->upscaled_texture.get(), &format, &access, &width, &height),
        0);
    EXPECT_EQ(access, SDL_TEXTUREACCESS_TARGET);
    EXPECT_EQ(static_cast<std::uint32_t>(width), expected.width);
    EXPECT_EQ(static_cast<std::uint32_t>(height), expected.height);
}

TEST_F(VideoSystemTest, UpdateShowsPaletteColoursThenClears) {
    struct Case {
        std::uint32_t x, y;
        std::uint8_t index;
        SDL_Color shown;
    };
    // The first and last pixels would expose a wrong pitch or offset, and the neighbours at x 0, 1
    // and 2 differ, so a shift by one pixel shows. Index 0 is drawn explicitly and must come out
    // black.
    const Case cases[] = {
        {0, 0, 4, {252, 252, 252, 255}},     {1, 0, 1, {32, 24, 12, 255}},
        {160, 100, 64, {188, 124, 76, 255}}, {319, 199, 176, {252, 0, 0, 255}},
        {2, 0, 0, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) video->screen.set_pixel(c.x, c.y, c.index);
    video->update();

    EXPECT_EQ(video->screen.pixels, std::vector<std::uint8_t>(64000, 0));
    // update has already cleared the index buffer, but the window-format surface still holds the
    // frame just shown. Alpha is left out of the comparison.
    for (const Case& c : cases) {
        const SDL_Color got = converted(static_cast<int>(c.x), static_cast<int>(c.y));
        EXPECT_EQ((std::tuple(got.r, got.g, got.b)), (std::tuple(c.shown.r, c.shown.g, c.shown.b)))
            << "index " << int{c.index} << " at " << c.x << ", " << c.y;
    }
}

TEST_F(VideoSystemTest, TheWholeRenderingAreaShowsTheScreen) {
    // With a single colour everywhere, neither filter can blend in another one, so the pixels can
    // be compared exactly.
    video->screen.fill(231);
    video->update();
    SDL_Renderer* renderer = video->video->canvas.renderer.get();
    // Read back what reached the window, in the middle and near a corner of the logical area.
    for (const auto& [x, y] : {std::pair{160, 120}, std::pair{2, 2}, std::pair{317, 237}}) {
        SDL_Rect spot{x, y, 1, 1};
        std::uint32_t pixel = 0;
        ASSERT_EQ(SDL_RenderReadPixels(renderer, &spot, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0)
            << SDL_GetError();
        // In ARGB order this is opaque with red 252, green 252 and blue 0.
        EXPECT_EQ(pixel, 0xFFFCFC00u) << "at " << x << ", " << y;
    }
}

TEST(VideoSystemCreation, ReportsTheFailingStepAndLeavesSdlShutDown) {
    const char* old = std::getenv("SDL_VIDEODRIVER");
    // Copied because changing the environment can invalidate the pointer from getenv; afterwards
    // `old` is only tested for null.
    const std::string saved = old ? old : "";
    testing_support::set_environment("SDL_VIDEODRIVER", "no_such_driver");
    auto made = VideoSystem::create();
    // Restored before the assertions, since a failing ASSERT returns at once and would leave later
    // tests with the bad driver.
    if (old)
        testing_support::set_environment("SDL_VIDEODRIVER", saved.c_str());
    else
        testing_support::unset_environment("SDL_VIDEODRIVER");

    ASSERT_FALSE(made);
    // The prefix comes from VideoSystem::create and the rest is SDL's own text, passed up
    // unchanged.
    EXPECT_EQ(made.error(), "Failed to initialize video: no_such_driver not available");
    // The failed Subsystem::create gave back its hold, the only one at this point, so SDL_Quit has
    // run and nothing is left started.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

}  // namespace
}  // namespace engine_core::video_system
