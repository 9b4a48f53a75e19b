// The tween kinds behind the shortcuts: transform moves, rotations, scales, jumps, paths, shakes and
// getter/setter values.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/base/random.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"

namespace sb {

namespace {

// Selects which pair of Transform accessors a tween uses. End points are captured and written in
// the same space, so a Local tween keeps working relative to a parent that moves meanwhile.
enum class Space { World, Local };

// Exact at both ends, and constant when a == b (a jump keeps the runner's x to the last bit).
template <class T>
T blend(const T& a, const T& b, double e) {
    // In float arithmetic a + (b - a) can miss b by a rounding step, so the finish is returned
    // directly instead of computed.
    if (e == 1) return b;
    return a + (b - a) * static_cast<float>(e);
}

// Value of loop `cycle` of a start -> end change.
template <class T>
T looped(const T& start, const T& end, long long cycle, double e, LoopType type) {
    // Other loop types ignore the cycle number here, so each of their cycles replays the same
    // start and end.
    if (type != LoopType::Incremental || cycle == 0) return blend(start, end, e);
    const T change = end - start;
    // Each incremental cycle begins where the previous one ended. With start 2, end 5 and cycle 2,
    // the change is 3, the base is 8, and the cycle runs from 8 to 11.
    const T base = start + change * static_cast<float>(cycle);
    return blend(base, base + change, e);
}

// Builds a rotation whose local z axis points along `forward`, with `up` only steering the roll.
// The direction must not be zero, because it is normalized first; PathTween::apply() returns early
// on tiny directions for that reason.
Quat lookRotation(Vec3 forward, const Vec3& up) {
    forward = glm::normalize(forward);
    Vec3 r = glm::cross(up, forward);
    // When forward is parallel to up, the cross product vanishes and cannot be normalized. For
    // forward and up both (0, 1, 0), the x axis is used as right and the third axis becomes (0, 0,
    // -1).
    if (glm::length(r) < 1e-6f) r = Vec3(1, 0, 0);
    r = glm::normalize(r);
    const Vec3 u = glm::cross(forward, r);
    return glm::quat_cast(glm::mat3(r, u, forward));
}

// ---- transform tweens ----

class TransformTween : public Tween {
public:
    std::string describe() const override {
        // The life record is checked before tr_ is followed, since the transform may already be
        // gone when a description is asked for.
        const bool alive = targetLife_ && targetLife_->alive;
        return std::string("tween ") + kind() + " of '" + (alive ? tr_->gameObject().name : "(destroyed)") + "'";
    }

protected:
    // All transform tweens share property 0 and are told apart by the channel bits in mask_: 1, 2
    // and 4 for position x, y and z, the same three shifted left by four for scale, and kRotation
    // for rotation.
    TransformTween(Transform& t, std::uint8_t channels) : tr_(&t) {
        setTarget(t.gameObject());
        property_ = 0;
        mask_ = channels;
    }
    virtual const char* kind() const = 0;

    // The read and write helpers must be given the same space within one tween, otherwise captured
    // end points and written values would not match.
    Vec3 readPosition(Space s) const { return s == Space::World ? tr_->position() : tr_->localPosition(); }
    // Writes the position axes this tween still holds.
    void writePosition(Space s, Vec3 v) const {
        // The setters take a whole vector, so an axis missing from the mask is filled with its
        // current value. A tween on x therefore leaves y and z as something else set them, even
        // during the same run.
        if ((mask_ & kPosition) != kPosition) {
            const Vec3 cur = readPosition(s);
            for (int a = 0; a < 3; ++a)
                if (!(mask_ & (kPosX << a))) v[a] = cur[a];
        }
        if (s == Space::World) tr_->setPosition(v);
        else tr_->setLocalPosition(v);
    }
    // A vector change from `now` to the tween's `value`: added to `now` when relative, on one axis only
    // when `axis` >= 0, and played backwards (from `value` to `now`) with `from`.
    void vectorEnds(const Vec3& now, const Vec3& value, int axis, Vec3& start, Vec3& end) const {
        // Moving only x to 5 from (1, 2, 3) gives (5, 2, 3), or (6, 2, 3) when relative. With
        // `from`, the tween starts at that point and ends at (1, 2, 3).
        Vec3 given = relative ? now + value : value;
        if (axis >= 0)
            for (int a = 0; a < 3; ++a)
                if (a != axis) given[a] = now[a];
        start = from ? given : now;
        end = from ? now : given;
    }
    Quat readRotation(Space s) const { return s == Space::World ? tr_->rotation() : tr_->localRotation(); }
    void writeRotation(Space s, const Quat& q) const {
        // Rotation is a single channel: it is written whole or not at all, unlike position and
        // scale, which are merged axis by axis.
        if (!(mask_ & kRotation)) return;
        if (s == Space::World) tr_->setRotation(q);
        else tr_->setLocalRotation(q);
    }

    // Not owned. It stays valid only while the target object lives, which is what targetLife_
    // reports.
    Transform* tr_;
};

// A negative axis means all three, giving 7; otherwise one bit is set, so axis 2 gives 4.
std::uint8_t positionChannels(int axis) {
    return axis < 0 ? std::uint8_t(1 | 2 | 4) : std::uint8_t(1 << axis);
}

class MoveTween final : public TransformTween {
public:
    MoveTween(Transform& t, Space s, int axis, const Vec3& value)
        : TransformTween(t, positionChannels(axis)), space_(s), axis_(axis), value_(value) {}

protected:
    const char* kind() const override { return space_ == Space::World ? "move" : "localMove"; }
    // The current position is read here and not in the constructor, so the tween starts from
    // wherever the object is at startup, and changes to `relative` or `from` made after creation
    // still count.
    bool startup() override {
        vectorEnds(readPosition(space_), value_, axis_, start_, end_);
        return true;
    }
    void apply(long long cycle, double e) override { writePosition(space_, looped(start_, end_, cycle, e, loopType)); }
    // Straight-line length of one cycle, in the units of the chosen space. It depends on start_
    // and end_, so it means something only after startup().
    double distance() const override { return glm::length(end_ - start_); }

private:
    Space space_;
    int axis_;
    Vec3 value_, start_{0}, end_{0};
};

class ScaleTween final : public TransformTween {
public:
    // The shift moves the position bits into the scale bits: axis 1 gives 2, then 32.
    ScaleTween(Transform& t, int axis, const Vec3& value)
        : TransformTween(t, std::uint8_t(positionChannels(axis) << 4)), axis_(axis), value_(value) {}

protected:
    const char* kind() const override { return "scale"; }
    bool startup() override {
        vectorEnds(tr_->localScale(), value_, axis_, start_, end_);
        return true;
    }
    void apply(long long cycle, double e) override {
        Vec3 v = looped(start_, end_, cycle, e, loopType);
        // Same merge as in writePosition(): axes that are not held keep the scale they have now.
        if ((mask_ & kScale) != kScale) {
            const Vec3 cur = tr_->localScale();
            for (int a = 0; a < 3; ++a)
                if (!(mask_ & (kScaleX << a))) v[a] = cur[a];
        }
        tr_->setLocalScale(v);
    }
    double distance() const override { return glm::length(end_ - start_); }

private:
    int axis_;
    Vec3 value_, start_{1}, end_{1};
};

// Blends Euler angles instead of quaternions, so a turn can go further than half a circle or
// around several times. The exact end rotation is stored apart, because a trip through Euler
// angles can change it slightly.
class RotateTween final : public TransformTween {
public:
    RotateTween(Transform& t, Space s, const Vec3& euler, RotateMode mode)
        : TransformTween(t, kRotation), space_(s), mode_(mode), value_(euler) {}

protected:
    const char* kind() const override { return space_ == Space::World ? "rotate" : "localRotate"; }
    bool startup() override {
        const Quat current = readRotation(space_);
        const Vec3 now = quatToEuler(current);
        const Vec3 given = relative ? now + value_ : value_;
        // Played as start -> end; with `from` the given angles are the start and the current rotation the end.
        const Vec3 a = from ? given : now;
        // With `from` the roles swap, so the blend runs from the given angles back to the rotation
        // found at startup.
        const Vec3 b = from ? now : given;
        startEuler_ = a;
        // Fast replaces each axis change with the short way round: from 350 to 10 the end becomes
        // 370, a turn of 20 and not -340. Relative turns and the other modes keep the full angles,
        // so 0 to 720 makes two whole turns.
        if (mode_ == RotateMode::Fast && !relative) {
            for (int i = 0; i < 3; ++i) endEuler_[i] = a[i] + deltaAngle(a[i], b[i]);
        } else {
            endEuler_ = b;
        }
        // With `from` the tween ends at the rotation read at startup, kept as the original
        // quaternion rather than rebuilt from angles.
        endRotation_ = from ? current : eulerToQuat(given);
        return true;
    }
    void apply(long long cycle, double e) override {
        // endRotation_ is the finish of cycle 0 only. Later incremental cycles end further on (0
        // to 90 runs from 180 to 270 in cycle 2), so they must take the Euler route below.
        if (e >= 1 && (cycle == 0 || loopType != LoopType::Incremental)) {
            writeRotation(space_, endRotation_);
            return;
        }
        writeRotation(space_, eulerToQuat(looped(startEuler_, endEuler_, cycle, e, loopType)));
    }
    // The largest turn on a single axis, not the combined angle: changes of (30, -90, 0) give 90.
    double distance() const override {
        const Vec3 d = glm::abs(endEuler_ - startEuler_);
        return std::max({d.x, d.y, d.z});
    }

private:
    Space space_;
    RotateMode mode_;
    Vec3 value_, startEuler_{0}, endEuler_{0};
    Quat endRotation_{1, 0, 0, 0};
};

// Spherical, the shorter way; Incremental loops play like Restart.
class QuaternionTween final : public TransformTween {
public:
    QuaternionTween(Transform& t, Space s, const Quat& q) : TransformTween(t, kRotation), space_(s), value_(q) {}

protected:
    const char* kind() const override { return space_ == Space::World ? "rotateQuaternion" : "localRotateQuaternion"; }
    bool startup() override {
        const Quat now = readRotation(space_);
        // The given rotation is multiplied on the right, so a relative turn is applied about the
        // object's own, already rotated axes.
        const Quat given = relative ? now * value_ : value_;
        start_ = from ? given : now;
        end_ = from ? now : given;
        return true;
    }
    void apply(long long, double e) override {
        // Both ends write the stored quaternions unchanged, and an eased value beyond 0 or 1 is
        // held there, so slerp only sees values strictly between them.
        if (e >= 1) writeRotation(space_, end_);
        else if (e <= 0) writeRotation(space_, start_);
        else writeRotation(space_, glm::slerp(start_, end_, static_cast<float>(e)));
    }
    double distance() const override {
        // q and -q are the same rotation, hence the absolute value. The cap at 1 keeps rounding
        // from pushing acos out of its domain. A dot product of about 0.707 gives 90 degrees.
        const float d = std::min(1.f, std::abs(glm::dot(start_, end_)));
        return glm::degrees(2.f * std::acos(d));
    }

private:
    Space space_;
    Quat value_, start_{1, 0, 0, 0}, end_{1, 0, 0, 0};
};

class JumpTween final : public TransformTween {
public:
    // At least one hop is enforced, so a count of zero or less still gives a single arc.
    JumpTween(Transform& t, Space s, const Vec3& end, float power, int jumps)
        : TransformTween(t, kPosition), space_(s), value_(end), power_(power), jumps_(std::max(1, jumps)) {}

protected:
    const char* kind() const override { return space_ == Space::World ? "jump" : "localJump"; }
    bool startup() override {
        vectorEnds(readPosition(space_), value_, -1, start_, end_);
        return true;
    }
    void apply(long long cycle, double e) override {
        Vec3 p = looped(start_, end_, cycle, e, loopType);
        // Hop k covers progress [k/n, (k+1)/n]; within it the height is the parabola 4f(1-f), 1 at the middle.
        const double h = e * jumps_;
        // With 2 jumps and e = 0.25, h is 0.5 and the height is the full power_. At e = 0.5 and e
        // = 1, f is 0, so the object touches the straight line from start to end. The hop is added
        // on top of any change in y.
        const double f = h - std::floor(h);
        p.y += power_ * static_cast<float>(4 * f * (1 - f));
        writePosition(space_, p);
    }
    double distance() const override { return glm::length(end_ - start_); }

private:
    Space space_;
    Vec3 value_, start_{0}, end_{0};
    float power_;
    int jumps_;
};

class PathTween final : public TransformTween {
public:
    // The mask is worked out from the options at construction: locked position axes are not
    // claimed, and rotation is claimed only when look-ahead is on.
    PathTween(Transform& t, Space s, std::vector<Vec3> points, const tween::PathOptions& o)
        : TransformTween(t, channelsFor(o)), space_(s), points_(std::move(points)), options_(o) {}

protected:
    const char* kind() const override { return space_ == Space::World ? "path" : "localPath"; }
    // Turns the given points into a table of cumulative lengths that at() searches, so progress
    // follows distance and not point count. The position at startup becomes the first point; with
    // an empty list the path is that single point and its length is 0.
    bool startup() override {
        const Vec3 start = readPosition(space_);
        std::vector<Vec3> pts;
        pts.reserve(points_.size() + 1);
        pts.push_back(start);
        // Relative points are all offsets from the start position, not from the point before them.
        for (const Vec3& p : points_) pts.push_back(relative ? start + p : p);
        pts_ = std::move(pts);
        startEuler_ = quatToEuler(readRotation(space_));
        const std::size_t segs = pts_.size() - 1;
        // A straight segment is measured exactly by one sample; a curve needs several, and more of
        // them make the speed more even.
        res_ = options_.type == PathType::Linear ? 1 : std::max(1, options_.resolution);
        lengths_.assign(segs * res_ + 1, 0.0);
        Vec3 prev = pts_[0];
        for (std::size_t s = 0; s < segs; ++s)
            for (int k = 1; k <= res_; ++k) {
                const Vec3 p = point(s, static_cast<double>(k) / res_);
                // Sample k of segment s sits at s * res_ + k, so with res_ 10, segment 2 and k 3
                // it is entry 23. Entry 0 stays 0, and the last sample of one segment is also the
                // start of the next. at() relies on this layout to undo the index.
                const std::size_t i = s * res_ + k;
                lengths_[i] = lengths_[i - 1] + glm::length(p - prev);
                prev = p;
            }
        return true;
    }
    void apply(long long cycle, double e) override {
        Vec3 p = at(e);
        // Each incremental cycle shifts the whole path by its first-to-last displacement. The
        // facing code below can ignore the shift, since it cancels out in a difference of two
        // points.
        if (cycle > 0 && loopType == LoopType::Incremental) p += (pts_.back() - pts_.front()) * float(cycle);
        for (int a = 0; a < 3; ++a)
            if (has(options_.lockPosition, Axis(1u << a))) p[a] = pts_[0][a];
        writePosition(space_, p);
        if (options_.lookAhead < 0) return;
        // The minimum step keeps the two sampled points apart when lookAhead is 0, so a direction
        // can still be found.
        const double step = std::max(1e-3, static_cast<double>(options_.lookAhead));
        Vec3 dir = at(std::min(1.0, e + step)) - at(e);
        // At the end of the path there is nothing ahead, so the direction is taken from the
        // stretch just behind. If that is also too short, the rotation is left as it is.
        if (glm::length(dir) < 1e-6f) dir = at(e) - at(std::max(0.0, e - step));
        if (glm::length(dir) < 1e-6f) return;
        Vec3 euler = quatToEuler(lookRotation(dir, options_.up));
        // Locked rotation axes go back to the Euler angles read at startup, so only the free ones
        // follow the path.
        for (int a = 0; a < 3; ++a)
            if (has(options_.lockRotation, Axis(1u << a))) euler[a] = startEuler_[a];
        writeRotation(space_, eulerToQuat(euler));
    }
    double distance() const override { return lengths_.empty() ? 0.0 : lengths_.back(); }

private:
    static std::uint8_t channelsFor(const tween::PathOptions& o) {
        std::uint8_t m = 0;
        for (int a = 0; a < 3; ++a)
            if (!has(o.lockPosition, Axis(1u << a))) m |= std::uint8_t(1 << a);
        if (o.lookAhead >= 0) m |= kRotation;
        return m;
    }
    // Point at parameter u of segment s (pts_[s] -> pts_[s + 1]).
    Vec3 point(std::size_t s, double u) const {
        const Vec3& p1 = pts_[s];
        const Vec3& p2 = pts_[s + 1];
        // Returning the stored points at the ends makes neighbouring segments meet exactly, with
        // no rounding from the cubic.
        if (u <= 0) return p1;
        if (u >= 1) return p2;
        if (options_.type == PathType::Linear) return blend(p1, p2, u);
        // Open ends get a mirrored neighbour, so the curve leaves and enters them straight.
        const Vec3 p0 = s > 0 ? pts_[s - 1] : 2.f * p1 - p2;
        const Vec3 p3 = s + 2 < pts_.size() ? pts_[s + 2] : 2.f * p2 - p1;
        const float t = static_cast<float>(u), t2 = t * t, t3 = t2 * t;
        // Uniform Catmull-Rom cubic: the curve passes through p1 and p2, while p0 and p3 only
        // shape its slopes. For a path of just 0 and 10 the mirrored neighbours are -10 and 20,
        // and t = 0.5 gives 5, a straight line.
        return 0.5f * ((2.f * p1) + (-p0 + p2) * t + (2.f * p0 - 5.f * p1 + 4.f * p2 - p3) * t2 +
                       (-p0 + 3.f * p1 - 3.f * p2 + p3) * t3);
    }
    // Point at progress e along the length (constant speed).
    Vec3 at(double e) const {
        // Handles a single point and a path of zero length before the division and search below.
        // Progress outside 0 to 1 is held at the ends, so an overshooting ease does not leave the
        // path.
        if (pts_.size() < 2 || lengths_.back() <= 0 || e >= 1) return pts_.back();
        if (e <= 0) return pts_.front();
        const double d = e * lengths_.back();
        // Finds the first sample beyond distance d. Entry 0 is 0 and d is positive, so i is at
        // least 1 and i - 1 is valid; the cap covers rounding at the far end. Linear example:
        // lengths 0, 2, 6 and e = 0.5 give d = 3, i = 2, and a quarter of the way into segment 1.
        const auto it = std::upper_bound(lengths_.begin(), lengths_.end(), d);
        const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(it - lengths_.begin()), lengths_.size() - 1);
        const std::size_t j = i - 1;
        const double span = lengths_[i] - lengths_[j];
        const double within = span > 0 ? (d - lengths_[j]) / span : 0;
        const std::size_t seg = j / res_;
        // Converts the sample index back to a segment parameter: with res_ 10, j = 23 and within =
        // 0.5, this is segment 2 at 0.35.
        return point(seg, (static_cast<double>(j % res_) + within) / res_);
    }

    Space space_;
    std::vector<Vec3> points_;
    tween::PathOptions options_;
    std::vector<Vec3> pts_;
    std::vector<double> lengths_;  // cumulative length at each sample
    int res_ = 1;
    Vec3 startEuler_{0};
};

class ShakeTween final : public TransformTween {
public:
    // Passes an empty channel mask and writes through its own write(), not the masked helpers. The
    // ease is fixed to linear here so that the swings are spread evenly over the duration.
    ShakeTween(Transform& t, bool rotation, const Vec3& strength, int vibrato, float randomness, bool fadeOut)
        : TransformTween(t, 0), rotation_(rotation), strength_(strength), vibrato_(std::max(1, vibrato)),
          randomness_(randomness), fadeOut_(fadeOut) {
        takesPart_ = false;
        usesDefaultEase_ = false;
        ease.ease = Ease::Linear;
    }

protected:
    const char* kind() const override { return rotation_ ? "shakeRotation" : "shakePosition"; }
    bool startup() override {
        startPosition_ = tr_->localPosition();
        startRotation_ = tr_->localRotation();
        startEuler_ = quatToEuler(startRotation_);
        // vibrato_ counts swings per unit of duration: 10 over 0.5 gives 5. The duration is set
        // after construction, so it can only be used from startup on. Two is the minimum, leaving
        // one real offset and the final zero.
        const int n = std::max(2, static_cast<int>(std::lround(vibrato_ * duration())));
        offsets_.assign(static_cast<std::size_t>(n), Vec3(0));
        Vec3 dir = randomDirection();
        // The last offset is left at zero, so the final segment brings the object back to its
        // start.
        for (int i = 0; i + 1 < n; ++i) {
            if (i > 0) dir = turnBack(dir);
            // With 5 offsets the factors are 1, 0.75, 0.5 and 0.25, followed by the zero entry. n
            // is at least 2, so the divisor is never 0.
            const float strength = fadeOut_ ? 1.f - static_cast<float>(i) / static_cast<float>(n - 1) : 1.f;
            // Strength is multiplied per component, so a zero on one axis keeps the shake off that
            // axis.
            offsets_[i] = dir * strength_ * strength;
        }
        return true;
    }
    void apply(long long, double e) override {
        // Both ends restore the captured value itself, so no rounding is left behind.
        if (e >= 1 || e <= 0) {
            write(Vec3(0), true);
            return;
        }
        // Segment k runs from offset k-1 (0 before the first) to offset k.
        const double x = e * static_cast<double>(offsets_.size());
        // With 5 offsets and e = 0.5, x is 2.5: halfway from offset 1 to offset 2. The cap guards
        // the index if x rounds up to the size.
        const std::size_t k = std::min(offsets_.size() - 1, static_cast<std::size_t>(x));
        const Vec3 a = k == 0 ? Vec3(0) : offsets_[k - 1];
        write(blend(a, offsets_[k], x - static_cast<double>(k)), false);
    }

private:
    void write(const Vec3& offset, bool exactStart) const {
        // Offsets are added to the captured start and not to the current value, so they never
        // build up from one update to the next. The exact rotation skips the Euler conversion.
        if (rotation_) tr_->setLocalRotation(exactStart ? startRotation_ : eulerToQuat(startEuler_ + offset));
        else tr_->setLocalPosition(exactStart ? startPosition_ : startPosition_ + offset);
    }
    static Vec3 randomDirection() {
        Random& r = random();
        // Picking z and the angle uniformly spreads directions evenly over the sphere. The clamp
        // protects the square root from a slightly negative argument.
        const float z = r.range(-1.f, 1.f);
        const float phi = r.range(0.f, 2 * std::numbers::pi_v<float>);
        const float s = std::sqrt(std::max(0.f, 1 - z * z));
        return {s * std::cos(phi), s * std::sin(phi), z};
    }
    // The opposite direction, turned by up to `randomness` degrees about a random perpendicular axis.
    Vec3 turnBack(const Vec3& dir) const {
        const Vec3 back = -dir;
        Vec3 axis = glm::cross(back, randomDirection());
        // A random direction almost parallel to `back` gives no usable axis. The replacement
        // crosses with x, or with y when `back` already lies mostly along x, so the result has a
        // length to normalize.
        if (glm::length(axis) < 1e-4f) axis = glm::cross(back, std::abs(back.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0));
        const float angle = random().range(-randomness_, randomness_);
        return glm::normalize(glm::angleAxis(glm::radians(angle), glm::normalize(axis)) * back);
    }

    bool rotation_;
    Vec3 strength_;
    int vibrato_;
    float randomness_;
    bool fadeOut_;
    Vec3 startPosition_{0}, startEuler_{0};
    Quat startRotation_{1, 0, 0, 0};
    std::vector<Vec3> offsets_;
};

// ---- getter/setter tweens ----

template <class T>
struct ValueOps {
    static T add(const T& a, const T& b) { return a + b; }
    static T mixed(const T& a, const T& b, long long cycle, double e, LoopType type) {
        return looped(a, b, cycle, e, type);
    }
    static double size(const T& a, const T& b) {
        // A plain float has no vector length to take, so its size is the absolute difference; the
        // branch is chosen at compile time.
        if constexpr (std::is_same_v<T, float>) return std::abs(b - a);
        else return glm::length(b - a);
    }
};

// Colors are converted to Vec4 and back so that the shared blend and loop code applies to them.
// Alpha is blended like the other channels and counts towards the size.
template <>
struct ValueOps<Color> {
    static Vec4 v(const Color& c) { return c.vec4(); }
    static Color c(const Vec4& v) { return {v.x, v.y, v.z, v.w}; }
    static Color add(const Color& a, const Color& b) { return c(v(a) + v(b)); }
    static Color mixed(const Color& a, const Color& b, long long cycle, double e, LoopType type) {
        return c(looped(v(a), v(b), cycle, e, type));
    }
    static double size(const Color& a, const Color& b) { return glm::length(v(b) - v(a)); }
};

// Drives a value reached only through callbacks. It reads the getter once, at startup, and from
// then on only calls the setter, so changes made to the value elsewhere are overwritten by the
// next update.
template <class T>
class ValueTween final : public Tween {
public:
    using Getter = std::function<T()>;
    using Setter = std::conditional_t<std::is_same_v<T, float>, std::function<void(float)>, std::function<void(const T&)>>;

    ValueTween(const Object& target, std::uint32_t property, Getter get, Setter set, const T& value)
        : get_(std::move(get)), set_(std::move(set)), value_(value), start_(value), end_(value) {
        setTarget(target);
        property_ = property;
        // The value is one indivisible channel, so tweens on the same target are distinguished by
        // property_ alone.
        mask_ = 1;
    }
    std::string describe() const override {
        return std::string("tween of '") + std::string(manager_ ? manager_->propertyName(property_) : "?") + "'";
    }

protected:
    bool startup() override {
        // Calling an empty std::function throws, so a missing getter or setter makes startup fail
        // before either is used.
        if (!get_ || !set_) return false;
        const T now = get_();
        const T given = relative ? ValueOps<T>::add(now, value_) : value_;
        start_ = from ? given : now;
        end_ = from ? now : given;
        return true;
    }
    void apply(long long cycle, double e) override { set_(ValueOps<T>::mixed(start_, end_, cycle, e, loopType)); }
    double distance() const override { return ValueOps<T>::size(start_, end_); }

private:
    Getter get_;
    Setter set_;
    T value_, start_, end_;
};

// Creates the tween in the current world's manager and then sets its duration. The end points are
// not read yet; that waits for startup(), which leaves the caller time to set options through the
// returned reference.
template <class K, class... A>
TweenRef make(float duration, A&&... args) {
    auto t = tween::tweens().make<K>(std::forward<A>(args)...);
    t->setDuration(duration);
    return TweenRef(t);
}

}  // namespace

namespace tween {

// Looked up on every call and not cached, so the result follows whichever world is current.
Tweens& tweens() { return world().ext<Tweens>(); }

TweenRef move(Transform& t, const Vec3& end, float d) { return make<MoveTween>(d, t, Space::World, -1, end); }
// The zeros are never used: vectorEnds() replaces the other two axes with the current position.
TweenRef moveX(Transform& t, float x, float d) { return make<MoveTween>(d, t, Space::World, 0, Vec3(x, 0, 0)); }
TweenRef moveY(Transform& t, float y, float d) { return make<MoveTween>(d, t, Space::World, 1, Vec3(0, y, 0)); }
TweenRef moveZ(Transform& t, float z, float d) { return make<MoveTween>(d, t, Space::World, 2, Vec3(0, 0, z)); }
TweenRef localMove(Transform& t, const Vec3& end, float d) { return make<MoveTween>(d, t, Space::Local, -1, end); }
TweenRef localMoveX(Transform& t, float x, float d) { return make<MoveTween>(d, t, Space::Local, 0, Vec3(x, 0, 0)); }
TweenRef localMoveY(Transform& t, float y, float d) { return make<MoveTween>(d, t, Space::Local, 1, Vec3(0, y, 0)); }
TweenRef localMoveZ(Transform& t, float z, float d) { return make<MoveTween>(d, t, Space::Local, 2, Vec3(0, 0, z)); }

TweenRef rotate(Transform& t, const Vec3& e, float d, RotateMode m) { return make<RotateTween>(d, t, Space::World, e, m); }
TweenRef localRotate(Transform& t, const Vec3& e, float d, RotateMode m) {
    return make<RotateTween>(d, t, Space::Local, e, m);
}
TweenRef rotateQuaternion(Transform& t, const Quat& q, float d) { return make<QuaternionTween>(d, t, Space::World, q); }
TweenRef localRotateQuaternion(Transform& t, const Quat& q, float d) {
    return make<QuaternionTween>(d, t, Space::Local, q);
}

TweenRef scale(Transform& t, const Vec3& end, float d) { return make<ScaleTween>(d, t, -1, end); }
// One number scales all three axes to the same value; it does not multiply the present scale
// unless that is already 1.
TweenRef scale(Transform& t, float end, float d) { return make<ScaleTween>(d, t, -1, Vec3(end)); }
TweenRef scaleX(Transform& t, float x, float d) { return make<ScaleTween>(d, t, 0, Vec3(x, 0, 0)); }
TweenRef scaleY(Transform& t, float y, float d) { return make<ScaleTween>(d, t, 1, Vec3(0, y, 0)); }
TweenRef scaleZ(Transform& t, float z, float d) { return make<ScaleTween>(d, t, 2, Vec3(0, 0, z)); }

TweenRef jump(Transform& t, const Vec3& end, float power, int numJumps, float d) {
    return make<JumpTween>(d, t, Space::World, end, power, numJumps);
}
TweenRef localJump(Transform& t, const Vec3& end, float power, int numJumps, float d) {
    return make<JumpTween>(d, t, Space::Local, end, power, numJumps);
}

TweenRef path(Transform& t, std::vector<Vec3> points, float d, const PathOptions& o) {
    return make<PathTween>(d, t, Space::World, std::move(points), o);
}
TweenRef localPath(Transform& t, std::vector<Vec3> points, float d, const PathOptions& o) {
    return make<PathTween>(d, t, Space::Local, std::move(points), o);
}
// Short form: options other than the type and resolution keep the defaults of PathOptions.
TweenRef path(Transform& t, std::vector<Vec3> points, float d, PathType type, int resolution) {
    PathOptions o;
    o.type = type;
    o.resolution = resolution;
    return path(t, std::move(points), d, o);
}
TweenRef localPath(Transform& t, std::vector<Vec3> points, float d, PathType type, int resolution) {
    PathOptions o;
    o.type = type;
    o.resolution = resolution;
    return localPath(t, std::move(points), d, o);
}

TweenRef shakePosition(Transform& t, float d, const Vec3& strength, int vibrato, float randomness, bool fadeOut) {
    return make<ShakeTween>(d, t, false, strength, vibrato, randomness, fadeOut);
}
// Uses the same strength on all three axes.
TweenRef shakePosition(Transform& t, float d, float strength, int vibrato, float randomness, bool fadeOut) {
    return shakePosition(t, d, Vec3(strength), vibrato, randomness, fadeOut);
}
TweenRef shakeRotation(Transform& t, float d, const Vec3& strength, int vibrato, float randomness, bool fadeOut) {
    return make<ShakeTween>(d, t, true, strength, vibrato, randomness, fadeOut);
}
TweenRef shakeRotation(Transform& t, float d, float strength, int vibrato, float randomness, bool fadeOut) {
    return shakeRotation(t, d, Vec3(strength), vibrato, randomness, fadeOut);
}

TweenRef to(const Object& target, std::string_view property, std::function<float()> get,
            std::function<void(float)> set, float end, float d) {
    // The property name is turned into an id once, here; describe() asks the manager to turn it
    // back into text.
    Tweens& all = tweens();
    return make<ValueTween<float>>(d, target, all.propertyId(property), std::move(get), std::move(set), end);
}
TweenRef to(const Object& target, std::string_view property, std::function<Vec3()> get,
            std::function<void(const Vec3&)> set, const Vec3& end, float d) {
    Tweens& all = tweens();
    return make<ValueTween<Vec3>>(d, target, all.propertyId(property), std::move(get), std::move(set), end);
}
TweenRef to(const Object& target, std::string_view property, std::function<Color()> get,
            std::function<void(const Color&)> set, const Color& end, float d) {
    Tweens& all = tweens();
    return make<ValueTween<Color>>(d, target, all.propertyId(property), std::move(get), std::move(set), end);
}
// Only the address of the field is kept, so the field must stay in place for as long as the tween
// can run.
TweenRef to(const Object& target, std::string_view property, float& field, float end, float d) {
    float* p = &field;
    // Naming the exact function types selects the float overload above.
    return to(target, property, std::function<float()>([p] { return *p; }),
              std::function<void(float)>([p](float v) { *p = v; }), end, d);
}

// Calls the manager directly and not the local make(), because a sequence is created without a
// duration.
SequenceRef sequence() { return SequenceRef(tweens().make<Sequence>()); }

// This and the functions below keep no state: each passes its arguments to the current world's
// manager and returns its answer.
int kill(const Object& target, bool complete) { return tweens().kill(target, complete); }
int kill(const Transform& target, bool complete) { return tweens().kill(target, complete); }
int killAll(bool complete) { return tweens().killAll(complete); }
int complete(const Object& target) { return tweens().complete(target); }
int complete(const Transform& target) { return tweens().complete(target); }
int completeAll() { return tweens().completeAll(); }
bool isTweening(const Object& target) { return tweens().isTweening(target); }
bool isTweening(const Transform& target) { return tweens().isTweening(target); }
int count() { return tweens().count(); }

}  // namespace tween

}  // namespace sb
