#pragma once
// Animation module: animator controllers (state machines read from JSON) and the Animator component.
//
//   auto& a = go.addComponent<sb::Animator>();
//   a.setController(sb::AnimatorController::load("assets/anim/runner.json"));
//   a.setInteger("jump", 1);            // transitions on parameters, evaluated once per frame
//   a.play("Run", 0, 0.f);              // a state from a normalised time
//   a.currentState(0).isName("Run");
//
// - animator_controller.h  the controller asset; its JSON format is engine/anim/README.md.
// - animator.h             the component; every runtime rule (evaluation order, triggers, speeds,
//                          animation events, enable/disable) is documented there.
// Animators advance in the world's animator system (Phase::AfterUpdate, order 300) on scaled time.
#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
