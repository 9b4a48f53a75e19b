// scripts/contact_sheet.py, which scripts/play uses with no display: a few frames of a run in one PNG.
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A 540x960 frame of one flat colour, as the headless run names its frames.
void writeFrame(const fs::path& dir, int index, Uint8 r, Uint8 g, Uint8 b) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", index);
    ASSERT_EQ(IMG_SavePNG(s, (dir / name).c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

SDL_Color pixel(SDL_Surface* s, int x, int y) {
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
    const Uint8* p = static_cast<const Uint8*>(rgb->pixels) + y * rgb->pitch + x * 3;
    SDL_Color c{p[0], p[1], p[2], 255};
    SDL_FreeSurface(rgb);
    return c;
}

TEST(ContactSheet, TilesFramesSpreadOverTheRunInOrder) {
    const fs::path dir = fs::temp_directory_path() / ("skybeat_sheet_" + std::to_string(::getpid()));
    fs::create_directories(dir / "frames");
    // 9 frames: red first, blue last, green between; a sheet of 4 takes the first, two between, the last.
    for (int i = 0; i < 9; ++i) writeFrame(dir / "frames", i * 30, i == 0 ? 255 : 0, i > 0 && i < 8 ? 255 : 0, i == 8 ? 255 : 0);
    const fs::path sheet = dir / "sheet.png";
    const std::string cmd = "python3 '" SKYBEAT_SOURCE_DIR "/scripts/contact_sheet.py' '" + (dir / "frames").string() +
                            "' '" + sheet.string() + "' 4 2 >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    SDL_Surface* s = IMG_Load(sheet.c_str());
    ASSERT_NE(s, nullptr) << IMG_GetError();
    EXPECT_EQ(s->w, 2 * 135);  // two columns of quarter-size frames
    EXPECT_EQ(s->h, 2 * 240);
    const SDL_Color first = pixel(s, 60, 100), last = pixel(s, 135 + 60, 240 + 100), mid = pixel(s, 135 + 60, 100);
    EXPECT_EQ(first.r, 255);
    EXPECT_EQ(last.b, 255);
    EXPECT_EQ(mid.g, 255);
    SDL_FreeSurface(s);
    EXPECT_LT(fs::file_size(sheet), 9u * fs::file_size(dir / "frames/frame_000000.png"));
    fs::remove_all(dir);
}

}  // namespace
