#pragma once
// The runner's forward motion and sideways steering.
// Forward motion moves the runner's own transform along its forward axis in update(); steering moves
// only the body (the runner's first child) sideways in lateUpdate(), by drag or by the on-screen
// joystick, inside [minX, maxX] of world x. Obstacle actions stop the forward motion and lock steering.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/mesh_renderer.h"
#include "game/core/component_singleton.h"
#include "game/core/enums.h"
#include "engine/ui/joystick.h"

struct DataCharacter;

class ControlPlayer : public ComponentSingleton<ControlPlayer> {
public:
    static constexpr const char* kTypeName = "ControlPlayer";

    sb::Ref<sb::Transform> Player;  // the body
    sb::Ref<sb::MeshRenderer> skinnedMeshRendererPlayer;  // the engine draws no skinned meshes
    sb::AssetRef<DataCharacter> dataCharacter;
    bool _isLive = false;
    float _speed_sync_tay = 1.4f;  // top hand-sync speed, units/s
    bool isRun = false;
    float speed = 1;      // units/s
    float deltaTime = 0;  // units/s added to speed
    bool _lockMove = false;
    float RotateZ = 0;       // degrees of roll kept by every steering rotation
    float speedMoveX = 0.8f; // joystick lateral speed at full deflection, units/s
    sb::Ref<sb::Joystick> variableJoystick;
    sb::Ref<sb::GameObject> moveSmoke;
    float minX = -0.35f;  // world x limits of the body
    float maxX = 0.35f;
    Control control = Control::holdAndDrag;
    sb::Ref<sb::Transform> tayCam;  // rope handle while swinging
    bool duDay = false;
    bool blduDayTrai = false;
    bool blduDayPhai = false;
    float distanceMoveX = 1;  // drag gain
    float defaultValues = 1;  // "Remote_Speed_Move" default
    sb::Vec2 temp{0};
    sb::Vec2 current{0};
    bool isMouseDown = false;
    float distanceX = 0;
    sb::Vec3 lastPos{0};
    sb::Vec3 mousePos{0};
    float _moveMaxX = 0.35f;
    float _sensivity = 1;
    float _swipeScale = 0;
    sb::Vec3 _startPlayerPos{0};

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void update() override;
    void lateUpdate() override;

    void StartGame();
    void StartMove();
    void StopMove();
    void ContrinueMove();
    void Movement(float distance);
    // Steers with the on-screen stick from now on and shows its canvas (hidden in drag mode); false,
    // logged, when the scene has no stick.
    bool useJoystick();

    // One forward-motion step of `dt` seconds (update() calls it with the frame time). The distance
    // run is summed in double precision, so a long song does not drift off its beats by float
    // rounding of the position; whoever else moves the runner (tweens, a continue) is taken as found.
    void forwardStep(double dt);

    // Keeps the run on the beat across an action: the action says when, in game time, it should end
    // (counted from the moment the runner reached its trigger); when the run goes on later than that
    // (the contact is seen at a frame, chained moves start a frame after each other), the next step
    // makes up the difference. Cleared by StopMove and StartMove.
    void resumeOnBeatAt(double gameTime) { onBeatResume_ = gameTime; }
    double pendingCatchUp() const { return catchUp_; }
    // The catch-up a StopMove of this very frame dropped before any step ran it: the runner is that
    // much further along than where it stands (an action that starts where the last one landed).
    double catchUpStoppedNow() const;
    // Seconds of running the forward step of that frame made (the frame time and any catch-up it
    // ran); 0 when it made none.
    double stepSecondsOf(std::int64_t frame) const { return lastStepFrame_ == frame ? lastStepSeconds_ : 0.0; }

    // The run's beat grid: the game time at which the steady run since the last start passes z.
    // Normal mode only (the speed never changes there; hand-sync speeds up after every action):
    // < 0 when there is none. Actions are timed from where the grid puts their trigger rather than
    // from the frame the contact was seen at, so an action that starts or ends a little late never
    // shifts the run after it.
    double gridTimeAt(double z) const;
    // The runner left its grid (held, or moved by something else): the grid goes through z at time.
    void regrid(double time, double z);

private:
    double onBeatResume_ = -1;  // game time the current action should end at; < 0: none
    double catchUp_ = 0;        // seconds of running the next step adds
    double stoppedCatchUp_ = 0;   // what the last StopMove dropped
    double stoppedAt_ = -1;       // game time of that StopMove
    std::int64_t lastStepFrame_ = -1;  // frame of the last forward step
    double lastStepSeconds_ = 0;  // the seconds of running it made
    bool gridDue_ = false;        // a start: the next step sets the grid
    double gridTime_ = -1;        // the grid passes gridZ_ at gridTime_, at gridSpeed_
    double gridZ_ = 0;
    double gridSpeed_ = 0;
    glm::dvec3 runPos_{0};      // where forward motion put the runner, in double precision
    sb::Vec3 runWritten_{0};    // the same as the transform holds it
    bool runValid_ = false;
    void dragSteering();
    void joystickSteering();
    void rotateBody(const sb::Vec3& euler);
    void straightenBody();
    void setDuday(int value);
};
