#pragma once
// Small interface behaviours of the menus: a press effect with the click sound, a flash that hides
// itself, a background that fills the camera's view and a tap-to-close dialog area.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/routine/routine.h"
#include "engine/ui/image.h"
#include "engine/ui/pointer_handler.h"

// On buttons: the click sound on press, a shrink to 85 % while held (a mirrored button, x scale not
// positive, keeps its scale); an animated button starts its animation after a random 0.1 to 2 s.
class BtnClickPlaySound : public sb::ComponentOf<BtnClickPlaySound>, public sb::PointerHandler {
public:
    static constexpr const char* kTypeName = "BtnClickPlaySound";
    static constexpr float kPressedScale = 0.85f;
    static constexpr float kSeconds = 0.1f;

    sb::Ref<sb::GameObject> effRing;  // optional

    void reflect(sb::Fields& f) override;
    void start() override;
    unsigned pointerEvents() const override { return kPress; }
    void onPointerDown(const sb::PointerEventData&) override;
    void onPointerUp(const sb::PointerEventData&) override;

private:
    sb::Routine startAnimation(float after);
    void scaleTo(float s);
};

// Shows `mat` in the warning red with alpha `temp`, then hides its object 0.2 s later.
class AutoHide : public sb::ComponentOf<AutoHide> {
public:
    static constexpr const char* kTypeName = "AutoHide";

    sb::Ref<sb::Image> mat;
    std::int32_t temp = 255;  // 0 to 255
    std::int32_t alpha = 0;

    void reflect(sb::Fields& f) override;
    void onEnable() override;

private:
    sb::Routine hideLater();
};

// Scales its sprite to span the main camera's view (the view's height at the sprite's distance for a
// perspective camera). A sprite of no size is left alone.
class BgrScaler : public sb::ComponentOf<BgrScaler> {
public:
    static constexpr const char* kTypeName = "BgrScaler";
    void start() override;
};

// A tap on the object (the dim area around a dialog), or `closeDialog()`, hides its parent.
class OnPointerClickCloseDialog : public sb::ComponentOf<OnPointerClickCloseDialog>, public sb::PointerHandler {
public:
    static constexpr const char* kTypeName = "OnPointerClickCloseDialog";

    void operations(sb::Operations& ops) override;
    unsigned pointerEvents() const override { return kPress; }
    void onPointerClick(const sb::PointerEventData&) override { closeDialog(); }
    void closeDialog();
};
