/*
 * Lets a drag move the object sideways: a press stores the finger's distance from it, each later
 * finger movement starts a short tween to a new x, and a release ends the drag.
 */
#include "game/player/ball_controller.h"

#include <cmath>

#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"

void BallController::reflect(sb::Fields& f) {
    f.field("isMouseDown", isMouseDown);
    f.field("distanceX", distanceX);
    f.field("minX", minX);
    f.field("maxX", maxX);
    f.field("sensity", sensity);
}

void BallController::start() { isMouseDown = false; }

void BallController::lateUpdate() {
    const sb::InputFrame& p = sb::input().frame();
    sb::Camera* cam = sb::Camera::main();
    const sb::Vec3 finger(p.position, 0.f);
    if (p.down && !isMouseDown) {
        lastPos = finger;
        isMouseDown = true;
        float fingerX = cam ? cam->screenToWorldPoint({p.position, 0.f}).x : 0.f;
        float d = std::fabs(fingerX - transform().position().x);
        // Up to 1 unit away counts as touching the object, so 0.8 stores 0 while 2.5 is kept.
        distanceX = d > 1 ? d : 0;
    } else if (p.held && isMouseDown && finger != lastPos) {
        lastPos = finger;
        float a = cam ? cam->screenToWorldPoint({p.position, 10.f}).x : 0.f;
        // Takes the stored distance off on the finger's side: with the object at 1, distanceX 2
        // and the finger at 4, the target is 2. Scaling comes before the clamp, so minX and maxX
        // bound the final value.
        if (a >= transform().position().x) a -= distanceX;
        else a += distanceX;
        a *= sensity;
        if (a > maxX) a = maxX;
        else if (a < minX) a = minX;
        sb::tween::moveX(transform(), a, 0.3f);
    }
    if (p.up) isMouseDown = false;
}
