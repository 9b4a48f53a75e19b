#pragma once
// The tweening facility: values animated over a duration with an ease, run by the world each frame.
//
//   sb::tween::move(runner.transform(), end, 0.5f).ease(sb::Ease::OutQuad).delay(0.1f).onComplete([] {...});
//   sb::tween::jump(t, landing, 1.f, 1, 1.12f).ease(curveJump);
//   sb::tween::to(camera, "fieldOfView", [&] { return camera.fov; }, [&](float v) { camera.fov = v; }, 50.f, 0.3f);
//   sb::tween::kill(runner.transform());       sb::tween::completeAll();
//
// Time
// - Tweens live in the current world (`World::ext<Tweens>()`), stepped by one system in
//   Phase::AfterUpdate, order 200 (after update(), routines and delayed calls; before lateUpdate()).
// - Each tween advances by the clock's deltaTime (scaled: slow motion and pause slow or stop it), or by
//   unscaledDeltaTime after `realTime()`.
// - A tween made during a frame makes its first step in the next frame, so a 1 s tween at 60 Hz reaches
//   its end value exactly on the 60th step after the one it was made in. Time past the delay, past a loop
//   boundary or past the end is carried over exactly (the end clamps to the end value).
// - Duration, delay, loops, relative, from and speed-based count until the tween starts (its delay is
//   over); ease, real time, pause and callbacks may be changed at any time.
// - Start values are read when the tween starts (after its delay), not when it is made.
//
// Take-over ("a newer tween on the same property wins")
// - A property is (target object, channel). Transform channels: position x, y and z (world and local
//   moves write the same channels), rotation (world and local, Euler or quaternion), scale x, y and z.
//   A jump or a full move claims x, y and z; `moveX` only x; a path its position axes (and rotation with
//   look-ahead). A getter/setter tween claims its (target, property name).
// - When a tween starts it takes its channels away from every older tween that holds them. An older
//   tween left with no channel is killed: its completion does not run, its kill callback does. One left
//   with some channels goes on writing those and completes normally. "Newer" means started later.
// - Inside a sequence, a tween claims its channels when the sequence reaches it. A tween inside a
//   sequence that loses all its channels is muted (no more writes or callbacks of its own); the sequence
//   goes on with its other parts.
// - Shakes take no part: they neither take channels nor lose them. Overlapping shakes and rotation
//   tweens each write in update order; every shake ends by writing exactly the value it started from.
//
// Ending
// - Completion (end reached, `complete`) leaves the end value (after all loops: for Yoyo with an even
//   count that is the start value) and runs onStepComplete for the last loop, onComplete, then onKill,
//   exactly once. Completing a tween that has not started yet starts it first (reading its start value).
//   Completing an infinitely looping tween ends it at the end of its current loop.
// - Killing (`kill`, take-over) leaves the value where it is and runs only onKill. `kill(target, true)`
//   completes instead.
// - `completeAll`/`killAll`/`kill(target)` act on the tweens that exist when called; tweens made by the
//   callbacks they run survive (they begin in the next frame).
// - A tween whose target (or linked object, `link`) is destroyed ends silently at its next step or
//   completion: no write, no callback at all. Deactivating a target does not stop its tweens.
// - `kill(target)` and `complete(target)` find the tweens whose target or linked object is `target`
//   (a Transform counts as its game object; components are targets of their own), and every sequence
//   that contains such a tween (the whole sequence is killed or completed).
// - Exceptions: one thrown by a callback is logged and the tween goes on; one thrown while writing the
//   value (a setter) is logged and that tween ends silently.
//
// Everything runs on the main thread. Callbacks may start, kill or complete tweens freely, also the one
// calling them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/tween/animation_curve.h"
#include "engine/tween/ease.h"

namespace sb {

class World;
class GameObject;
class Transform;
class Tweens;
class Sequence;

enum class LoopType {
    Restart,      // each loop plays from start to end
    Yoyo,         // every second loop plays backwards (the ease mirrored in time)
    Incremental,  // each loop continues from where the last ended (start + change * loop)
};

enum class RotateMode {
    Fast,           // each Euler axis turns the shorter way (at most 180 degrees)
    FastBeyond360,  // Euler angles interpolate as given: (0, 720, 0) spins twice
};

enum class PathType { Linear, CatmullRom };

// Axis flags for path locks.
enum class Axis : unsigned { None = 0, X = 1, Y = 2, Z = 4 };
constexpr Axis operator|(Axis a, Axis b) { return Axis(unsigned(a) | unsigned(b)); }
constexpr bool has(Axis set, Axis a) { return (unsigned(set) & unsigned(a)) != 0; }

// The ease of one tween: a named ease with its parameters, or an editor curve.
struct EaseSpec {
    Ease ease = Ease::OutQuad;
    float overshoot = kDefaultOvershoot;  // Back overshoot / Elastic amplitude
    float period = 0;                     // Elastic period, 0 = the classic default
    std::shared_ptr<const AnimationCurve> curve;  // when set, replaces `ease`
    // Progress 0..1 -> eased progress. A curve is read over 0..(time of its last key).
    double evaluate(double t) const;
};

// Per world (`sb::tween::tweens().settings`), read when a tween is made.
struct TweenSettings {
    Ease defaultEase = Ease::OutQuad;  // for tweens that name no ease (sequences and shakes: Linear)
    float defaultOvershoot = kDefaultOvershoot;
    float defaultPeriod = 0;
};

// ---------------------------------------------------------------------------------------------------
// A running animation. Owned by the world's Tweens (or by its sequence); reached through TweenRef.
class Tween {
public:
    virtual ~Tween();
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    bool ended() const { return state_ != State::Alive; }
    // Ended, or inside a sequence that ended.
    bool gone() const;
    bool started() const { return started_; }
    bool nested() const { return parent_ != nullptr; }
    bool paused() const { return paused_; }
    double duration() const { return duration_; }  // seconds (after start, also for speed-based tweens)
    double delay() const { return delay_; }
    double elapsed() const { return elapsed_; }  // seconds since made, delay included (own timeline)
    int loops() const { return loops_; }
    int completedLoops() const { return static_cast<int>(completedLoops_); }
    // Does `kill(target)` reach this tween (its target, its link, or for a sequence one of its parts)?
    virtual bool involves(std::uint64_t objectId) const;
    virtual std::string describe() const;
    virtual Sequence* asSequence() { return nullptr; }

    // Settings (see the module header for when they count).
    EaseSpec ease;
    LoopType loopType = LoopType::Restart;
    bool realTime = false;
    bool relative = false;
    bool from = false;
    bool speedBased = false;  // duration is then a speed: units (or degrees) per second
    std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;

    void setDuration(double seconds);
    void setDelay(double seconds);
    void setLoops(int count, LoopType type);  // -1 = forever; 0 counts as 1
    void link(const Object& owner);
    void setPaused(bool p) { paused_ = p; }

    void kill(bool complete = false);
    void complete();

protected:
    Tween();

    // Reads start values (taking `relative` and `from` into account). False when it cannot start.
    virtual bool startup() = 0;
    // Writes the value for loop `cycle` at eased progress `eased` (0..1, may overshoot).
    virtual void apply(long long cycle, double eased) = 0;
    // Length of the change, for speed-based durations.
    virtual double distance() const { return 0; }
    virtual bool targetsAlive() const;
    // After the tween ended (not silently): a sequence lets its parts run their kill callbacks.
    virtual void afterEnd() {}

    // Sets the target: its identity (take-over, kill) and its lifetime.
    void setTarget(const Object& target);

    // Identity for take-over and kill(target).
    std::uint64_t targetId_ = 0;
    std::shared_ptr<Lifetime> targetLife_;
    const GameObject* targetObject_ = nullptr;  // the target's game object: destroyed at once, freed later
    std::uint32_t property_ = 0;  // 0 = the target's transform; others are interned names
    std::uint8_t mask_ = 0;       // channels still held
    bool takesPart_ = true;       // false: out of the take-over rule (shakes, sequences)
    // The channels a transform tween may claim.
    static constexpr std::uint8_t kPosX = 1, kPosY = 2, kPosZ = 4, kRotation = 8;
    static constexpr std::uint8_t kScaleX = 16, kScaleY = 32, kScaleZ = 64;
    static constexpr std::uint8_t kPosition = kPosX | kPosY | kPosZ, kScale = kScaleX | kScaleY | kScaleZ;

    bool usesDefaultEase_ = true;  // false: the kind set its own default ease
    Tweens* manager_ = nullptr;

private:
    friend class Tweens;
    friend class Sequence;
    enum class State : std::uint8_t { Alive, Completed, Killed, Silenced };

    // Moves the own timeline to `t` (delay included). `forward` false: rewinding inside a sequence,
    // no callbacks.
    void goTo(double t, bool forward);
    bool begin();
    void finish();                  // completed: callbacks, then ended (or done, when nested)
    void end(State how);            // killed or silenced
    void loseChannels(std::uint8_t channels);
    void fire(std::function<void()>& fn, const char* which);
    void silence(const char* why);
    void completeNow();

    double duration_ = 0, delay_ = 0, elapsed_ = 0;
    int loops_ = 1;
    long long completedLoops_ = 0;
    std::int64_t bornFrame_ = 0;
    Sequence* parent_ = nullptr;
    std::shared_ptr<Lifetime> linkLife_;
    const GameObject* linkObject_ = nullptr;
    std::uint64_t linkId_ = 0;
    State state_ = State::Alive;
    bool started_ = false;
    bool paused_ = false;
    bool muted_ = false;       // nested and taken over
    bool nestedDone_ = false;  // nested and at its end
    bool forwardNow_ = true;   // the current apply() belongs to a forward (playing) move
};

// A timeline of tweens and callbacks, itself a tween (loops, ease, callbacks; Linear by default).
// - Parts may be added until the sequence starts; a tween can be added only before it starts itself and
//   only to one sequence, and its place is fixed when added (set its delay, duration and loops first).
// - Parts keep their own ease, delay (part of their length) and finite loops. Their real time and
//   speed-based settings are the sequence's business and are ignored, with a warning, as are infinite
//   loops (counted as 1). A part reads its start values when the sequence first reaches it.
// - Part callbacks run each time the sequence plays through them forwards; a Yoyo sequence plays its
//   parts backwards on odd loops without running them, and Incremental counts as Restart. The parts'
//   kill callbacks run when the sequence ends. Relative and from do not apply to a sequence itself.
class Sequence final : public Tween {
public:
    Sequence();
    bool involves(std::uint64_t objectId) const override;
    std::string describe() const override;
    Sequence* asSequence() override { return this; }

    void append(std::shared_ptr<Tween> t);
    void join(std::shared_ptr<Tween> t);  // at the start of the previous append/join/insert
    void insert(double at, std::shared_ptr<Tween> t);
    void appendInterval(double seconds);
    void appendCallback(std::function<void()> fn);
    void insertCallback(double at, std::function<void()> fn);
    double length() const { return length_; }  // end of the last part, seconds

    // The nested tweens (for take-over scans).
    template <class F>
    void forEachPart(F&& f) {
        for (auto& it : items_)
            if (it.tween) f(*it.tween);
    }

protected:
    bool startup() override;
    void apply(long long cycle, double eased) override;
    void afterEnd() override;

private:
    struct Item {
        double at = 0;
        double length = 0;
        std::shared_ptr<Tween> tween;  // or a callback
        std::function<void()> callback;
    };
    bool accept(const std::shared_ptr<Tween>& t);
    void place(double at, std::shared_ptr<Tween> t);
    void moveParts(double from, double to, bool callbacks);
    std::vector<Item> items_;  // ordered by start time, then by insertion
    double length_ = 0;
    double lastAt_ = 0;          // start of the previous append/join/insert
    double local_ = -1;          // where the parts are (-1: before the start of this loop)
    long long cycle_ = 0;
};

// ---------------------------------------------------------------------------------------------------
// Handles: weak, safe after the tween ended (everything then does nothing and reads as ended).
template <class Self>
class TweenHandle {
public:
    Tween* get() const;  // null once the tween ended
    bool active() const { return get() != nullptr; }
    explicit operator bool() const { return active(); }
    bool isPlaying() const;  // started, not paused, not ended
    float duration() const;
    float elapsed() const;
    int completedLoops() const;

    Self& ease(Ease e);
    Self& ease(Ease e, float overshootOrAmplitude, float period = 0);
    Self& ease(const AnimationCurve& curve);
    Self& delay(float seconds);
    Self& loops(int count, LoopType type = LoopType::Restart);
    Self& relative(bool on = true);
    Self& from(bool on = true);  // plays from the given value to the current one
    Self& realTime(bool on = true);
    Self& speedBased(bool on = true);
    // Also ends silently when `owner` is destroyed, and kill(owner) reaches it.
    Self& link(const Object& owner);
    Self& link(const Transform& owner);
    Self& onStart(std::function<void()> fn);
    Self& onUpdate(std::function<void()> fn);
    Self& onStepComplete(std::function<void()> fn);
    Self& onComplete(std::function<void()> fn);
    Self& onKill(std::function<void()> fn);
    Self& pause();
    Self& play();

    void kill(bool complete = false);
    void complete();

    std::weak_ptr<Tween> weak() const { return w_; }

protected:
    TweenHandle() = default;
    explicit TweenHandle(std::weak_ptr<Tween> w) : w_(std::move(w)) {}
    Self& self() { return static_cast<Self&>(*this); }
    std::weak_ptr<Tween> w_;
};

class TweenRef : public TweenHandle<TweenRef> {
public:
    TweenRef() = default;
    explicit TweenRef(std::weak_ptr<Tween> w) : TweenHandle(std::move(w)) {}
};

class SequenceRef : public TweenHandle<SequenceRef> {
public:
    SequenceRef() = default;
    explicit SequenceRef(std::weak_ptr<Tween> w) : TweenHandle(std::move(w)) {}
    operator TweenRef() const { return TweenRef(w_); }

    SequenceRef& append(const TweenRef& t);
    SequenceRef& join(const TweenRef& t);
    SequenceRef& insert(float atSeconds, const TweenRef& t);
    SequenceRef& appendInterval(float seconds);
    SequenceRef& appendCallback(std::function<void()> fn);
    SequenceRef& insertCallback(float atSeconds, std::function<void()> fn);
    float length() const;

private:
    Sequence* sequence() const;
};

extern template class TweenHandle<TweenRef>;
extern template class TweenHandle<SequenceRef>;

// ---------------------------------------------------------------------------------------------------
// The tweens of one world.
class Tweens {
public:
    explicit Tweens(World& w);
    ~Tweens();
    Tweens(const Tweens&) = delete;
    Tweens& operator=(const Tweens&) = delete;

    TweenSettings settings;

    // One frame (the world's system calls it).
    void update();

    // Registers a new tween made by the shortcuts below (or by another module's own tween kinds).
    template <class T, class... A>
    std::shared_ptr<T> make(A&&... args) {
        auto t = std::make_shared<T>(std::forward<A>(args)...);
        add(t);
        return t;
    }
    void add(const std::shared_ptr<Tween>& t);

    // Return how many tweens they ended.
    int killAll(bool complete = false);
    int kill(const Object& target, bool complete = false);
    int kill(const Transform& target, bool complete = false);
    int completeAll() { return killAll(true); }
    int complete(const Object& target) { return kill(target, true); }
    int complete(const Transform& target) { return kill(target, true); }

    bool isTweening(const Object& target) const;
    bool isTweening(const Transform& target) const;
    int count() const;  // tweens not ended (waiting, playing or paused), sequences counting as one

    std::uint32_t propertyId(std::string_view name);
    std::string_view propertyName(std::uint32_t id) const;
    World& world() { return world_; }

    // Internal: take-over when `t` starts.
    void claim(Tween& t);

private:
    int killWhere(std::uint64_t id, bool all, bool complete);
    World& world_;
    std::vector<std::shared_ptr<Tween>> active_;
    std::vector<std::string> properties_;
};

// ---------------------------------------------------------------------------------------------------
// Shortcuts, in the current world.
namespace tween {

Tweens& tweens();

// Positions. World or local; the X/Y/Z forms tween one axis only.
TweenRef move(Transform& t, const Vec3& end, float duration);
TweenRef moveX(Transform& t, float end, float duration);
TweenRef moveY(Transform& t, float end, float duration);
TweenRef moveZ(Transform& t, float end, float duration);
TweenRef localMove(Transform& t, const Vec3& end, float duration);
TweenRef localMoveX(Transform& t, float end, float duration);
TweenRef localMoveY(Transform& t, float end, float duration);
TweenRef localMoveZ(Transform& t, float end, float duration);

// Rotations: Euler angles in degrees, or a quaternion (spherical, the shorter way).
TweenRef rotate(Transform& t, const Vec3& endEuler, float duration, RotateMode mode = RotateMode::Fast);
TweenRef localRotate(Transform& t, const Vec3& endEuler, float duration, RotateMode mode = RotateMode::Fast);
TweenRef rotateQuaternion(Transform& t, const Quat& end, float duration);
TweenRef localRotateQuaternion(Transform& t, const Quat& end, float duration);

// Local scale.
TweenRef scale(Transform& t, const Vec3& end, float duration);
TweenRef scale(Transform& t, float end, float duration);
TweenRef scaleX(Transform& t, float end, float duration);
TweenRef scaleY(Transform& t, float end, float duration);
TweenRef scaleZ(Transform& t, float end, float duration);

// Jump arc: x and z (and the base height) go from the start to `end` along the eased progress while
// `numJumps` parabolic hops of peak `power` are added to the height; the ease shapes the whole motion.
TweenRef jump(Transform& t, const Vec3& end, float power, int numJumps, float duration);
TweenRef localJump(Transform& t, const Vec3& end, float power, int numJumps, float duration);

// Path from the current position through `points`, at constant speed along the curve. With `relative`
// the points are offsets from the start position; `from` does not apply to paths (nor to shakes).
struct PathOptions {
    PathType type = PathType::Linear;
    int resolution = 10;       // samples per segment for the speed table (Catmull-Rom)
    float lookAhead = -1;      // >= 0: turn to face the point this much progress ahead (0 = tangent)
    Axis lockPosition = Axis::None;  // axes kept at their start value
    Axis lockRotation = Axis::None;  // Euler axes kept at their start value when facing ahead
    Vec3 up{0, 1, 0};
};
TweenRef path(Transform& t, std::vector<Vec3> points, float duration, const PathOptions& options = {});
TweenRef localPath(Transform& t, std::vector<Vec3> points, float duration, const PathOptions& options = {});
TweenRef path(Transform& t, std::vector<Vec3> points, float duration, PathType type, int resolution = 10);
TweenRef localPath(Transform& t, std::vector<Vec3> points, float duration, PathType type, int resolution = 10);

// Shakes of the local position (units) or local rotation (degrees per Euler axis), always ending on
// exactly the start value. About `vibrato` direction changes per second; each new direction turns
// back by 180 degrees give or take up to `randomness` degrees; `fadeOut` shrinks the strength to 0 by
// the end. Directions come from sb::random(). Linear by default.
TweenRef shakePosition(Transform& t, float duration, const Vec3& strength, int vibrato = 10,
                       float randomness = 90, bool fadeOut = true);
TweenRef shakePosition(Transform& t, float duration, float strength = 1, int vibrato = 10,
                       float randomness = 90, bool fadeOut = true);
TweenRef shakeRotation(Transform& t, float duration, const Vec3& strength, int vibrato = 10,
                       float randomness = 90, bool fadeOut = true);
TweenRef shakeRotation(Transform& t, float duration, float strength = 90, int vibrato = 10,
                       float randomness = 90, bool fadeOut = true);

// Any value through a getter and a setter, keyed by (target, property) for the take-over rule.
// `target` decides the lifetime: the tween ends silently once it is destroyed.
TweenRef to(const Object& target, std::string_view property, std::function<float()> get,
            std::function<void(float)> set, float end, float duration);
TweenRef to(const Object& target, std::string_view property, std::function<Vec3()> get,
            std::function<void(const Vec3&)> set, const Vec3& end, float duration);
TweenRef to(const Object& target, std::string_view property, std::function<Color()> get,
            std::function<void(const Color&)> set, const Color& end, float duration);
// The same for a float field of `target` (read and written in place while `target` lives).
TweenRef to(const Object& target, std::string_view property, float& field, float end, float duration);

SequenceRef sequence();

int kill(const Object& target, bool complete = false);
int kill(const Transform& target, bool complete = false);
int killAll(bool complete = false);
int complete(const Object& target);
int complete(const Transform& target);
int completeAll();
bool isTweening(const Object& target);
bool isTweening(const Transform& target);
int count();

}  // namespace tween

}  // namespace sb
