/*
 * Builds RGBA byte images from a fill colour, a decoded file or a distance formula, and lets
 * callers read, edit and save them. Generated art starts from `create`, which sizes the buffer,
 * and is then painted through `setPixel`; `load` fills its own buffer from SDL. Pixel (x, y)
 * starts at byte (y * width + x) * 4. Nothing here raises `version`, so whoever edits an image
 * that is already uploaded must call `touch()` for the change to reach the screen.
 */
#include "engine/render/texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/base/asset_files.h"

namespace sb {
namespace {

// Clamping comes before scaling, so a colour above 1 saturates instead of wrapping round in the
// byte: 1.2 gives 255, and 0.5 gives 127.5, rounded to 128.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

}  // namespace

std::shared_ptr<Texture> Texture::create(int width, int height, const Color& fill) {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("texture size " + std::to_string(width) + "x" + std::to_string(height));
    auto t = std::make_shared<Texture>();
    t->width = width;
    t->height = height;
    // The cast makes the whole product std::size_t; in int it could overflow for a large image.
    t->rgba.resize(static_cast<std::size_t>(width) * height * 4);
    const std::uint8_t px[4] = {toByte(fill.r), toByte(fill.g), toByte(fill.b), toByte(fill.a)};
    for (std::size_t i = 0; i < t->rgba.size(); i += 4) std::memcpy(&t->rgba[i], px, 4);
    return t;
}

std::shared_ptr<Texture> Texture::solid(const Color& c) { return create(1, 1, c); }

std::shared_ptr<Texture> Texture::load(const std::string& file) {
    std::string why;
    SDL_RWops* rw = openReadRWops(file, why);
    if (!rw) throw std::runtime_error(file + ": " + why);
    // The 1 hands the stream over: SDL_image closes `rw` whether or not decoding succeeds, so no
    // path here closes it.
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (!loaded) throw std::runtime_error(file + ": " + IMG_GetError());
    // RGBA32 means the bytes lie in the order R, G, B, A on either endianness, which is the layout
    // `rgba` uses whatever format the file had.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) throw std::runtime_error(file + ": " + SDL_GetError());
    auto t = std::make_shared<Texture>();
    t->width = s->w;
    t->height = s->h;
    t->path = file;
    t->rgba.resize(static_cast<std::size_t>(s->w) * s->h * 4);
    SDL_LockSurface(s);
    // Rows are copied one by one because SDL may pad them: `pitch` can exceed w * 4, while `rgba`
    // has no gaps.
    for (int y = 0; y < s->h; ++y)
        std::memcpy(&t->rgba[static_cast<std::size_t>(y) * s->w * 4], static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch,
                    static_cast<std::size_t>(s->w) * 4);
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return t;
}

std::shared_ptr<Texture> Texture::softCircle(int size) {
    auto t = create(size, size);
    const float r = size * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Adding 0.5 measures from the pixel's centre, which keeps the disc symmetric; d is 0
            // in the middle and 1 at the rim.
            float d = std::hypot(x + 0.5f - r, y + 0.5f - r) / r;
            float a = std::clamp(1.f - d, 0.f, 1.f);
            // Smoothstep flattens the fade at both ends: a = 0.25 becomes 0.16, while 0.5 stays
            // 0.5.
            t->setPixel(x, y, {1, 1, 1, a * a * (3 - 2 * a)});
        }
    return t;
}

std::shared_ptr<Texture> Texture::star(int size, int points) {
    auto t = create(size, size);
    points = std::max(points, 3);
    const float r = size * 0.5f;
    const float inner = 0.45f;  // inner radius as a fraction of the tips
    const float pi = 3.14159265f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float dx = x + 0.5f - r, dy = r - (y + 0.5f);
            float d = std::hypot(dx, dy) / r;
            // Angle from the top tip, folded into one half sector.
            float ang = std::atan2(dx, dy);
            float sector = 2 * pi / points;
            // With 5 points a sector is 72 degrees. An angle of 50 gives (50 + 36) mod 72 - 36 =
            // -22, so f is 22 / 36 = 0.61 and the edge lies at 0.66 of the radius.
            float a = std::fmod(std::fabs(ang) + sector * 0.5f, sector) - sector * 0.5f;
            float f = std::fabs(a) / (sector * 0.5f);  // 0 at a tip, 1 between tips
            float edge = 1.f + (inner - 1.f) * f;
            float alpha = std::clamp((edge - d) * r * 0.5f, 0.f, 1.f);  // about one pixel of softness
            t->setPixel(x, y, {1, 1, 1, alpha});
        }
    return t;
}

Color Texture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return Color::fromBytes(p[0], p[1], p[2], p[3]);
}

void Texture::setPixel(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    p[0] = toByte(c.r);
    p[1] = toByte(c.g);
    p[2] = toByte(c.b);
    p[3] = toByte(c.a);
}

void Texture::savePng(const std::string& file) const {
    // The size test also catches a texture whose pixels were dropped after upload: its width and
    // height remain but `rgba` no longer matches them.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4)
        throw std::runtime_error(file + ": the image is empty");
    // The surface borrows the pixels without copying them, so freeing it leaves `rgba` intact.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba.data()), width, height, 32,
                                                        width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) throw std::runtime_error(file + ": " + SDL_GetError());
    int rc = IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) throw std::runtime_error(file + ": " + IMG_GetError());
}

std::shared_ptr<Sprite> Sprite::of(std::shared_ptr<Texture> texture, float pixelsPerUnit) {
    auto s = std::make_shared<Sprite>();
    // The path is read before the next line moves `texture` away.
    s->path = texture ? texture->path : std::string();
    s->texture = std::move(texture);
    s->pixelsPerUnit = pixelsPerUnit;
    return s;
}

Vec2 Sprite::worldSize() const {
    if (!texture || pixelsPerUnit <= 0) return {0, 0};
    // The absolute value keeps the size positive for a mirrored region. A 200 pixel wide texture
    // with u from 0 to 0.5 at 100 pixels per unit is 1 unit wide.
    return {std::fabs(uv.z - uv.x) * texture->width / pixelsPerUnit, std::fabs(uv.w - uv.y) * texture->height / pixelsPerUnit};
}

}  // namespace sb
