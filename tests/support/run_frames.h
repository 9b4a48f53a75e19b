#pragma once
// For tests that play a headless run and look at the frames it wrote: a scratch folder set up for the
// run, PNG frames read back as RGB, and the runner found by its test colour.
//
// Header-only so that any test folder can include it ("support/run_frames.h") with no build change.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/data_folders.h"
#include "engine/services/preferences.h"
#include "game/core/player_prefs_controller.h"

namespace support {

// `<build>/<relative>`, emptied, as the per-user folder with the source assets as the data folder, and a
// scratch preference store in which the tutorial has been seen. Everything is put back when it ends.
class RunFolder {
public:
    explicit RunFolder(const std::filesystem::path& relative)
        : path_(std::filesystem::path(SKYBEAT_BINARY_DIR) / relative) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        sb::setDataFolderOverrides(std::string(SKYBEAT_SOURCE_DIR) + "/assets", path_.string());
        restore_.active = true;
        sb::preferences().setInt(PrefKeys::show_tutorial_free, 1);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    struct ResetFolders {
        bool active = false;
        ~ResetFolders() {
            if (active) sb::resetDataFolders();
        }
    };
    std::filesystem::path path_;
    ResetFolders restore_;       // declared before the store, so the folders are reset after it goes
    sb::ScopedPreferences prefs_;
};

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Frame {
    int w = 0, h = 0;
    std::vector<Rgb> px;  // rows from the top

    const Rgb& at(int x, int y) const { return px[static_cast<std::size_t>(y * w + x)]; }

    // Brightness (r + g + b) range over every `step`-th pixel of every `step`-th row: a blank or
    // single-colour frame has none.
    int brightnessSpread(int step = 1) const {
        int lo = 765, hi = 0;
        for (int y = 0; y < h; y += step)
            for (int x = 0; x < w; x += step) {
                const Rgb& c = at(x, y);
                lo = std::min(lo, c.r + c.g + c.b);
                hi = std::max(hi, c.r + c.g + c.b);
            }
        return hi < lo ? 0 : hi - lo;
    }
};

// False when the file is missing or not an image.
inline bool loadFrame(const std::filesystem::path& png, Frame& out) {
    SDL_Surface* raw = IMG_Load(png.string().c_str());
    if (!raw) return false;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return false;
    out.w = s->w;
    out.h = s->h;
    out.px.resize(static_cast<std::size_t>(s->w * s->h));
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
            out.px[static_cast<std::size_t>(y * s->w + x)] = {p[0], p[1], p[2]};
        }
    SDL_FreeSurface(s);
    return true;
}

// The runner is dressed in magenta for a test: nothing else in the city is.
inline constexpr const char* kRunnerTestColors = "#FF00FF #FF00FF #FF00FF #FF00FF";

inline bool isRunnerPixel(const Rgb& c) { return c.r > 90 && c.b > 90 && c.g * 2 < std::min(c.r, c.b); }

struct RunnerPixels {
    long count = 0;
    double centreX = 0;  // share of the width
    double centreY = 0;  // share of the height, from the top
    double lowest = 0;   // the lowest runner row, share of the height from the top
};

inline RunnerPixels findRunner(const Frame& f) {
    RunnerPixels r;
    double sx = 0, sy = 0;
    int lowest = 0;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
            if (isRunnerPixel(f.at(x, y))) {
                ++r.count;
                sx += x;
                sy += y;
                lowest = std::max(lowest, y);
            }
    if (r.count > 0) {
        r.centreX = sx / static_cast<double>(r.count) / f.w;
        r.centreY = sy / static_cast<double>(r.count) / f.h;
        r.lowest = static_cast<double>(lowest) / f.h;
    }
    return r;
}

}  // namespace support
