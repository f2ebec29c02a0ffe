#pragma once
// Owning handles for SDL: the library itself, its subsystems and the objects it hands out.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "framework/result.hpp"

namespace engine_core::video_system::video_imp {

// A hold on SDL: started by the first, shut down (SDL_Quit) when the last hold goes.
class SdlContext {
  public:
    static framework::Result<SdlContext> create();
    SdlContext(SdlContext&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    SdlContext& operator=(SdlContext&& other) noexcept;
    ~SdlContext();

  private:
    SdlContext() : held_(true) {}
    void release();
    bool held_;
};

// A started SDL subsystem (SDL counts the starts of each), with the hold on SDL it needs.
class Subsystem {
  public:
    static framework::Result<Subsystem> create(std::uint32_t flag);
    Subsystem(Subsystem&& other) noexcept
        : sdl_(std::move(other.sdl_)), flag_(std::exchange(other.flag_, 0)) {}
    Subsystem& operator=(Subsystem&& other) noexcept;
    ~Subsystem();

  private:
    Subsystem(SdlContext sdl, std::uint32_t flag) : sdl_(std::move(sdl)), flag_(flag) {}
    SdlContext sdl_;
    std::uint32_t flag_;
};

struct SdlDeleter {
    void operator()(SDL_Window* p) const { SDL_DestroyWindow(p); }
    void operator()(SDL_Renderer* p) const { SDL_DestroyRenderer(p); }
    void operator()(SDL_Texture* p) const { SDL_DestroyTexture(p); }
    void operator()(SDL_Surface* p) const { SDL_FreeSurface(p); }
    void operator()(SDL_Palette* p) const { SDL_FreePalette(p); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter>;
using PalettePtr = std::unique_ptr<SDL_Palette, SdlDeleter>;

}  // namespace engine_core::video_system::video_imp
