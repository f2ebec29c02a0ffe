/*
 * Opens the window and turns frames of palette indices into pixels on it. VideoImp::create builds
 * the SDL objects in order of dependency and returns them as one struct. VideoImp::present takes a
 * frame through them: indices into screen_surface, a palette blit into window_surface, an upload
 * to streaming_texture, a sharp upscale into upscaled_texture and a smooth stretch to the window.
 * The surfaces and textures are made once and reused from frame to frame. Setup can return an
 * error to its caller, while a failed SDL call in present is fatal.
 */
#include "engine_core/video_system/video_imp/video_imp.hpp"

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <string>

#include "framework/fatal.hpp"

namespace engine_core::video_system::video_imp {

namespace {

constexpr int WINDOW_WIDTH = 800;
constexpr int WINDOW_HEIGHT = 600;
constexpr std::uint32_t WINDOW_FLAGS =
    SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
static_assert(WINDOW_FLAGS == 0x3021);
constexpr int MINIMUM_WIDTH = 320;
constexpr int MINIMUM_HEIGHT = 240;
// The logical area is taller than the 200 stored rows: stretched to 240, a pixel is 1.2 times as
// tall as it is wide, which gives a 4:3 picture.
constexpr int LOGICAL_WIDTH = 320;
constexpr int LOGICAL_HEIGHT = 240;

// Appends SDL's last error, so it belongs straight after the failed call, before another SDL call
// can replace the text.
framework::Unexpected<std::string> sdl_fail(std::string_view prefix) {
    return framework::fail(fmt::format("{}{}", prefix, SDL_GetError()));
}

[[noreturn]] void sdl_fatal(std::string_view prefix) {
    framework::fatal(fmt::format("{}{}", prefix, SDL_GetError()));
}

// A 320x200 surface in `format`, filled with opaque black.
framework::Result<SurfacePtr> black_surface(std::uint32_t format) {
    int bpp = 0;
    std::uint32_t r = 0, g = 0, b = 0, a = 0;
    if (SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a) != SDL_TRUE) return sdl_fail("");
    SurfacePtr surface(SDL_CreateRGBSurface(0, SCREEN_WIDTH, SCREEN_HEIGHT, bpp, r, g, b, a));
    if (!surface) return sdl_fail("");
    // On the 8-bit surface SDL_MapRGBA yields the index of the nearest palette entry; on a surface
    // without a palette it packs the channels.
    if (SDL_FillRect(surface.get(), nullptr, SDL_MapRGBA(surface->format, 0, 0, 0, 255)) != 0)
        return sdl_fail("");
    return surface;
}

framework::Result<void> set_built_in_palette(SDL_Surface* surface) {
    std::array<SDL_Color, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = to_sdl_colour(BUILT_IN_PALETTE[i]);
    // The surface keeps its own reference; ours goes at the end of this scope.
    const PalettePtr palette(SDL_AllocPalette(static_cast<int>(colours.size())));
    if (!palette) return sdl_fail("");
    if (SDL_SetPaletteColors(palette.get(), colours.data(), 0, static_cast<int>(colours.size())) !=
        0)
        return sdl_fail("");
    if (SDL_SetSurfacePalette(surface, palette.get()) != 0) return sdl_fail("");
    return {};
}

}  // namespace

WindowPosition centred_window_position(int display_width, int display_height) {
    return {(display_width - WINDOW_WIDTH) / 2, (display_height - WINDOW_HEIGHT) / 2};
}

// present draws into upscaled_texture, which needs the target-texture flag. A refresh rate of 0 is
// how SDL reports an unknown one, and vertical sync is then not asked for.
std::uint32_t renderer_flags(int refresh_rate) {
    std::uint32_t flags = SDL_RENDERER_TARGETTEXTURE;
    if (refresh_rate > 0) flags |= SDL_RENDERER_PRESENTVSYNC;
    return flags;
}

// Cross-multiplying compares the output's shape with 320:200 without fractions. An 800x600 output
// is narrower (160000 < 192000), so its width sets the box: 800x500. The factors round up to 1119
// / 320 = 3 and 699 / 200 = 3, which gives 960x600.
TextureSize upscaled_texture_size(std::uint32_t output_width, std::uint32_t output_height) {
    std::uint32_t box_width = 0, box_height = 0;
    if (output_width * SCREEN_HEIGHT < output_height * SCREEN_WIDTH) {
        box_width = output_width;
        box_height = output_width * SCREEN_HEIGHT / SCREEN_WIDTH;
    } else {
        box_width = output_height * SCREEN_WIDTH / SCREEN_HEIGHT;
        box_height = output_height;
    }
    // Adding the divisor less one rounds the division up. The lower limit of 1 takes effect for a
    // box of size 0, which would otherwise ask for an empty texture.
    const std::uint32_t width_factor = std::max((box_width + SCREEN_WIDTH - 1) / SCREEN_WIDTH, 1u);
    const std::uint32_t height_factor =
        std::max((box_height + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT, 1u);
    return {width_factor * SCREEN_WIDTH, height_factor * SCREEN_HEIGHT};
}

bool needs_minimize_hint(const SDL_version& version) {
    return version.major == 2 && version.minor == 0 && (version.patch == 14 || version.patch == 16);
}

SDL_Color to_sdl_colour(Rgb stored) {
    const Rgb shown = shown_colour(stored);
    return SDL_Color{shown.red, shown.green, shown.blue, 255};
}

framework::Result<VideoImp> VideoImp::create() {
    // Declared first so that an early return destroys it last: the window and what is drawn
    // through it must go while the video subsystem still runs.
    FRAMEWORK_TRY_ASSIGN(auto video_subsystem, Subsystem::create(SDL_INIT_VIDEO));

    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) != 0) {
        return framework::fail("CenterWindow: Failed to read display bounds for display #0!");
    }

    const WindowPosition position = centred_window_position(bounds.w, bounds.h);
    WindowPtr window(
        SDL_CreateWindow("", position.x, position.y, WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_FLAGS));
    if (!window) return sdl_fail("Error creating window for video startup: ");

    // SDL reports no result here; a minimum that did not take is the failure.
    SDL_SetWindowMinimumSize(window.get(), MINIMUM_WIDTH, MINIMUM_HEIGHT);
    int min_width = 0, min_height = 0;
    SDL_GetWindowMinimumSize(window.get(), &min_width, &min_height);
    if (min_width != MINIMUM_WIDTH || min_height != MINIMUM_HEIGHT)
        return sdl_fail("Error setting window minimum size: ");

    const std::uint32_t window_format = SDL_GetWindowPixelFormat(window.get());
    // SDL gives this name both for the unknown format and for a value it does not recognise, so
    // one comparison catches both.
    if (std::strcmp(SDL_GetPixelFormatName(window_format), "SDL_PIXELFORMAT_UNKNOWN") == 0) {
        framework::fatal(fmt::format("the window's pixel format {:#x} is not one SDL knows: {}",
                                     window_format, SDL_GetError()));
    }

    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0)
        return sdl_fail("Could not get display mode for video display #0: ");

    RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, renderer_flags(mode.refresh_rate)));
    if (!renderer) return sdl_fail("Error creating renderer for screen window: ");
    if (SDL_RenderTargetSupported(renderer.get()) != SDL_TRUE)
        framework::fatal("the renderer cannot draw into textures");

    // From here on, drawing to the window uses 320x240 coordinates, and SDL leaves bars where the
    // window has another shape. Integer scaling is off so that the picture can grow by fractional
    // factors.
    if (SDL_RenderSetLogicalSize(renderer.get(), LOGICAL_WIDTH, LOGICAL_HEIGHT) != 0) {
        return sdl_fail("Error setting device independent resolution for rendering: ");
    }
    if (SDL_RenderSetIntegerScale(renderer.get(), SDL_FALSE) != 0) return sdl_fail("");

    // Black stays the renderer's draw colour afterwards, and present relies on it when it clears.
    if (SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255) != 0) sdl_fatal("");
    if (SDL_RenderClear(renderer.get()) != 0) sdl_fatal("Could not clear: ");
    SDL_RenderPresent(renderer.get());

    FRAMEWORK_TRY_ASSIGN(auto screen_surface, black_surface(SDL_PIXELFORMAT_INDEX8));
    FRAMEWORK_TRY(set_built_in_palette(screen_surface.get()));

    // This surface and both textures share the window's format, so present can upload the bytes
    // without converting them.
    FRAMEWORK_TRY_ASSIGN(auto window_surface, black_surface(window_format));

    // SDL reads this hint when a texture is created, not when it is drawn. It must be nearest
    // before this texture and linear before the upscaled one, or the integer upscale would lose
    // its sharp edges.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    TexturePtr streaming_texture(SDL_CreateTexture(
        renderer.get(), window_format, SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT));
    if (!streaming_texture) return sdl_fail("Error creating texture for a rendering context: ");

    SDL_version version{};
    SDL_GetVersion(&version);
    if (needs_minimize_hint(version)) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "1", SDL_HINT_OVERRIDE);
    }

    // The renderer reports pixels, which on a high-DPI display can be more than the window's size
    // in screen units.
    int output_width = 0, output_height = 0;
    if (SDL_GetRendererOutputSize(renderer.get(), &output_width, &output_height) != 0) {
        return sdl_fail("Failed to get renderer output size: ");
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    const TextureSize size = upscaled_texture_size(static_cast<std::uint32_t>(output_width),
                                                   static_cast<std::uint32_t>(output_height));
    TexturePtr upscaled_texture(
        SDL_CreateTexture(renderer.get(), window_format, SDL_TEXTUREACCESS_TARGET,
                          static_cast<int>(size.width), static_cast<int>(size.height)));
    if (!upscaled_texture)
        return sdl_fail("Error creating upscaled texture for a rendering context: ");

    SDL_SetRelativeMouseMode(SDL_TRUE);

    // The members are declared in this order and destroyed in reverse: textures, surfaces,
    // renderer, window and at last the subsystem.
    return VideoImp{std::move(video_subsystem),
                    Canvas{std::move(window), std::move(renderer)},
                    std::move(screen_surface),
                    std::move(window_surface),
                    std::move(streaming_texture),
                    std::move(upscaled_texture),
                    window_format};
}

void VideoImp::present(std::span<const std::uint8_t> screen) {
    SDL_Surface* const indexed = screen_surface.get();
    SDL_Surface* const converted = window_surface.get();
    SDL_Renderer* const renderer = canvas.renderer.get();

    // A row takes pitch bytes, so the size is 320 * 200 = 64000 as long as the rows have no
    // padding. The single memcpy below depends on the sizes being equal.
    const std::size_t surface_bytes =
        static_cast<std::size_t>(indexed->pitch) * static_cast<std::size_t>(indexed->h);
    if (screen.size() != surface_bytes) {
        framework::fatal(fmt::format("present: {} screen bytes for a surface of {}", screen.size(),
                                     surface_bytes));
    }
    if (SDL_LockSurface(indexed) != 0) sdl_fatal("");
    std::memcpy(indexed->pixels, screen.data(), screen.size());
    SDL_UnlockSurface(indexed);

    // The blit looks each index up in the palette. It needs both surfaces unlocked, and SDL writes
    // the clipped area back into `destination`, hence the separate copy.
    SDL_Rect source{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    SDL_Rect destination = source;
    if (SDL_UpperBlit(indexed, &source, converted, &destination) != 0) sdl_fatal("");

    if (SDL_LockSurface(converted) != 0) sdl_fatal("");
    // The result is kept so that the surface is unlocked before a failure is acted on.
    const int uploaded =
        SDL_UpdateTexture(streaming_texture.get(), nullptr, converted->pixels, converted->pitch);
    SDL_UnlockSurface(converted);
    if (uploaded != 0) sdl_fatal("");

    // Clears while the window is still the target, so the bars around the picture are black in
    // each frame.
    if (SDL_RenderClear(renderer) != 0) sdl_fatal("Could not clear: ");
    SDL_Texture* const previous_target = SDL_GetRenderTarget(renderer);
    if (SDL_SetRenderTarget(renderer, upscaled_texture.get()) != 0) sdl_fatal("");
    if (SDL_RenderCopy(renderer, streaming_texture.get(), nullptr, nullptr) != 0) sdl_fatal("");
    if (SDL_SetRenderTarget(renderer, previous_target) != 0) sdl_fatal("");
    // The upscaled texture now holds equal blocks of whole pixels. Stretching it over the logical
    // area with linear filtering takes up the remaining fraction, where nearest filtering would
    // make some pixels wider than others.
    if (SDL_RenderCopy(renderer, upscaled_texture.get(), nullptr, nullptr) != 0) sdl_fatal("");
    SDL_RenderPresent(renderer);
}

}  // namespace engine_core::video_system::video_imp
