#pragma once
// The SDL side of the screen: a window whose renderer shows the 320x200 paletted screen
// letterboxed at 320x240, through an integer nearest-neighbour upscale and a linear fit.

#include <SDL.h>

#include <cstdint>
#include <span>

#include "engine_core/video_system/palette.hpp"
#include "engine_core/video_system/video_imp/sdl_handles.hpp"
#include "framework/result.hpp"

namespace engine_core::video_system::video_imp {

inline constexpr std::uint32_t SCREEN_WIDTH = 320;
inline constexpr std::uint32_t SCREEN_HEIGHT = 200;

struct WindowPosition {
    int x = 0;
    int y = 0;
    friend bool operator==(WindowPosition, WindowPosition) = default;
};

struct TextureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(TextureSize, TextureSize) = default;
};

// The 800x600 window centred on a display of the given size (negative on a smaller display).
WindowPosition centred_window_position(int display_width, int display_height);

// Render targets always; vertical sync when the display reports a refresh rate.
std::uint32_t renderer_flags(int refresh_rate);

// The whole multiple of 320x200 that covers the 16:10 box fitting a W x H output.
TextureSize upscaled_texture_size(std::uint32_t output_width, std::uint32_t output_height);

// SDL 2.0.14 and 2.0.16 need the minimize-on-focus-loss hint forced on.
bool needs_minimize_hint(const SDL_version& version);

SDL_Color to_sdl_colour(Rgb stored);

struct Canvas {
    WindowPtr window;
    RendererPtr renderer;  // also the window's texture factory
};

struct VideoImp {
    Subsystem video_subsystem;
    Canvas canvas;
    SurfacePtr screen_surface;  // 320x200, 8-bit, carries the palette
    SurfacePtr window_surface;  // 320x200 in the window's pixel format
    TexturePtr streaming_texture;
    TexturePtr upscaled_texture;
    std::uint32_t window_format = SDL_PIXELFORMAT_UNKNOWN;

    // Opens the window and everything drawn through it; the window shows black when done.
    static framework::Result<VideoImp> create();

    // Shows a frame of exactly 320x200 palette indices.
    void present(std::span<const std::uint8_t> screen);
};

}  // namespace engine_core::video_system::video_imp
