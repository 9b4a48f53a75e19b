#pragma once
// Image: a sprite (or a plain colour without one) drawn over the element's rectangle.
//   Simple  - the sprite stretched over the rectangle (`preserveAspect` fits it inside, centred).
//   Sliced  - nine-slice by the sprite's borders (pixels = canvas units at 100 pixels per unit); borders
//             larger than the rectangle shrink in proportion; `fillCenter` off leaves the middle empty.
//   Tiled   - drawn as Simple.
//   Filled  - only a share `fillAmount` (0..1) of the rectangle is drawn, cut by `fillMethod`:
//     Horizontal (origin 0 left, 1 right), Vertical (0 bottom, 1 top): a strip from the origin side;
//     Radial90 (origin 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right): a sweep about that corner;
//     Radial180 (0 bottom, 1 left, 2 top, 3 right): a sweep about that edge's middle;
//     Radial360 (0 bottom, 1 right, 2 top, 3 left): a sweep about the centre starting towards that side.
//     Sweeps go clockwise unless `fillClockwise` is off; the 90 and 180 sweeps start on the side that a
//     clockwise turn leaves first (Radial180 bottom: from the left edge over the top to the right).
//     The uvs follow the cut, so the sprite does not stretch.
// Numbers of the enumerations are those scene files use.
#include "engine/ui/graphic.h"

namespace sb {

enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

// The filled shape alone (for Filled images and for checks): triangles covering `fillAmount` of `rect`.
void buildFill(UiGeometry& out, const UiRect& rect, Vec4 uv, const Color& c, FillMethod method, int origin,
               float fillAmount, bool clockwise);

class Image : public GraphicOf<Image> {
public:
    static constexpr const char* kTypeName = "Image";

    AssetRef<Sprite> sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1.f;  // 0..1
    bool fillClockwise = true;
    bool fillCenter = true;
    bool preserveAspect = false;

    void reflect(Fields& f) override;

    void setFillAmount(float v);
    float getFillAmount() const { return fillAmount; }
    void setSprite(const AssetRef<Sprite>& s) { sprite = s; }
    void setSprite(std::shared_ptr<Sprite> s) { sprite = {std::move(s), {}}; }
    // Sizes the element to the sprite's pixel size (at 100 pixels per canvas unit for 100 pixels per unit).
    void setNativeSize();
    // The sprite's size in canvas units, (0, 0) without a sprite or texture.
    Vec2 nativeSize() const;

    std::shared_ptr<Texture> mainTexture() const override;
    void populate(UiGeometry& out, const UiRect& rect, float canvasScale) override;
};

}  // namespace sb
