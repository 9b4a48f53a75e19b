/*
 * Runs animations by moving each one along its own timeline. Tweens::update adds the frame's delta
 * to a top-level tween's elapsed_ and calls goTo, which begins the tween after its delay, turns
 * the time into a loop number and a fraction, and passes the eased fraction to apply. A Sequence
 * is a tween whose apply drives its parts through the same goTo, so parent_ decides whether a
 * tween ends by itself or is only marked done or muted. Ended tweens stay in active_ until the end
 * of an update, which keeps raw pointers valid while callbacks run.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"

namespace sb {

namespace {
double checkedSeconds(double s, const char* what) {
    if (s >= 0) return s;  // NaN fails too
    log::warning(std::string("Tween: ") + what + " " + std::to_string(s) + " is not a valid time; using 0");
    return 0;
}
}  // namespace

double EaseSpec::evaluate(double t) const {
    if (curve && !curve->empty()) {
        const float end = curve->endTime();
        const double x = end > 0 ? t * end : t;
        return curve->evaluate(static_cast<float>(x));
    }
    if (ease == Ease::Linear) return t;
    // The casts select the double overload; float arguments beside a double t would make the call
    // ambiguous.
    return evaluateEase(ease, t, static_cast<double>(overshoot), static_cast<double>(period));
}

// ---------------------------------------------------------------------------------------------------
// Tween

Tween::Tween() = default;
Tween::~Tween() = default;

// Climbs through the enclosing sequences, so a part reads as gone as soon as an outer one ends,
// although its own state_ stays Alive.
bool Tween::gone() const { return ended() || (parent_ && parent_->gone()); }

bool Tween::involves(std::uint64_t id) const {
    return (targetId_ != 0 && targetId_ == id) || (linkId_ != 0 && linkId_ == id);
}

std::string Tween::describe() const { return "tween"; }

namespace {
// The game object that dies with `o` (itself, or a component's owner).
const GameObject* objectOf(const Object& o) {
    if (auto* go = dynamic_cast<const GameObject*>(&o)) return go;
    if (auto* c = dynamic_cast<const Component*>(&o)) return &c->gameObject();
    return nullptr;
}
// An object counts as gone from the moment it is destroyed, not only once it is removed at the end of the frame.
bool stillThere(const std::shared_ptr<Lifetime>& life, const GameObject* go) {
    // No lifetime means that no target or link was set, which does not stop a tween. The alive
    // flag is read before go, whose memory may be freed once the flag is false.
    if (!life) return true;
    return life->alive && (!go || !go->destroyed());
}
}  // namespace

void Tween::setTarget(const Object& target) {
    targetLife_ = target.lifetime();
    targetId_ = target.instanceId();
    targetObject_ = objectOf(target);
}

bool Tween::targetsAlive() const {
    return stillThere(targetLife_, targetObject_) && stillThere(linkLife_, linkObject_);
}

// Timing is fixed once the tween has started.
void Tween::setDuration(double seconds) {
    if (!started_) duration_ = checkedSeconds(seconds, "duration");
}
void Tween::setDelay(double seconds) {
    if (!started_) delay_ = checkedSeconds(seconds, "delay");
}

void Tween::setLoops(int count, LoopType type) {
    if (started_) return;
    // Any negative count becomes -1, since endless looping is tested as loops_ < 0: -5 gives -1, 0
    // gives 1, 3 stays 3.
    loops_ = count < 0 ? -1 : std::max(1, count);
    loopType = type;
}

void Tween::link(const Object& owner) {
    linkLife_ = owner.lifetime();
    linkObject_ = objectOf(owner);
    linkId_ = owner.instanceId();
}

void Tween::fire(std::function<void()>& fn, const char* which) {
    if (!fn) return;
    // Moved out while it runs: the callback may replace itself (or everything) safely.
    std::function<void()> running = std::move(fn);
    // A moved-from std::function has an unspecified value, so the slot is emptied explicitly.
    // While the callback runs, firing the same slot again does nothing; afterwards it is put back
    // if the slot is still empty, because later loops and replays need it.
    fn = nullptr;
    try {
        running();
    } catch (const std::exception& e) {
        log::error(describe() + ": exception in " + which + ": " + e.what());
    }
    if (!fn) fn = std::move(running);
}

// Stops a tween without running its callbacks. A part is only muted, so its sequence keeps its
// timing and goes on; a top-level tween becomes Silenced, for which end() skips both onKill and
// afterEnd. A null reason, used for a lost target, logs nothing.
void Tween::silence(const char* why) {
    if (why) log::error(describe() + " stopped: " + why);
    if (parent_) {
        muted_ = true;
        return;
    }
    end(State::Silenced);
}

void Tween::end(State how) {
    if (ended()) return;
    // Set before firing: handles then return null and a further end() returns at once, so onKill
    // cannot end the tween a second time.
    state_ = how;
    if (how == State::Killed) fire(onKill, "onKill");
    if (how != State::Silenced) afterEnd();
}

void Tween::finish() {
    // A part stays Alive because its sequence may rewind and replay it; its onKill waits for the
    // sequence's afterEnd.
    if (parent_) {
        nestedDone_ = true;
        fire(onComplete, "onComplete");
        return;
    }
    state_ = State::Completed;
    fire(onComplete, "onComplete");
    fire(onKill, "onKill");
    afterEnd();
}

void Tween::loseChannels(std::uint8_t channels) {
    // A full move holds bits 1 | 2 | 4 = 7; losing x (1) leaves 6, so it goes on writing y and z.
    mask_ = static_cast<std::uint8_t>(mask_ & ~channels);
    if (mask_ != 0) return;
    if (parent_) muted_ = true;
    else end(State::Killed);
}

// Starts the tween, either after its delay or when completion is forced. The target is checked
// before startup() reads from it. The result is false when the tween must not go on, which
// includes being ended by a callback that claim or onStart ran.
bool Tween::begin() {
    if (!targetsAlive()) {
        silence(nullptr);
        return false;
    }
    try {
        if (!startup()) {
            silence(nullptr);
            return false;
        }
    } catch (const std::exception& e) {
        silence(e.what());
        return false;
    }
    started_ = true;
    // Until here duration_ holds a speed: a distance of 10 at speed 4 becomes 2.5 s, and speed 0
    // gives 0 s. Parts are excluded because place() has already counted their duration_ as
    // seconds.
    if (speedBased && !parent_) {
        const double speed = duration_;
        duration_ = speed > 0 ? distance() / speed : 0;
    }
    // This also protects the divisions in goTo and completeNow, since an endless tween does not
    // take goTo's branch for duration_ <= 0.
    if (loops_ < 0 && duration_ <= 0) loops_ = 1;  // nothing to repeat
    if (takesPart_ && manager_) manager_->claim(*this);
    fire(onStart, "onStart");
    return !gone();
}

// Places the tween at time t; normal steps, completion and rewinding all come through here. With
// delay 0.5, duration 2 and three loops, t = 3 gives pt = 2.5, cycle 1 and frac 0.25, which Yoyo
// turns into 0.75. From pt = 6 the tween is finished, with cycle 2 and frac 1.
void Tween::goTo(double t, bool forward) {
    if (gone()) return;
    if (!targetsAlive()) {
        silence(nullptr);
        return;
    }
    if (!started_) {
        // Rewinding does not start a tween: one that has not begun has written nothing to undo.
        if (!forward || t + kTimeEpsilon < delay_) return;
        if (!begin()) return;
    }
    elapsed_ = t;
    const bool infinite = loops_ < 0;
    const long long n = infinite ? 0 : loops_;
    const double pt = std::max(0.0, t - delay_);
    bool finished = false;
    long long cycle = 0;
    double frac = 1;
    if (!infinite && (duration_ <= 0 || pt >= duration_ * static_cast<double>(n) - kTimeEpsilon)) {
        finished = true;
        cycle = n - 1;
    } else {
        // The epsilon counts a time just short of a loop boundary as the next loop; the remainder
        // is then slightly negative, hence the clamp.
        cycle = static_cast<long long>(std::floor((pt + kTimeEpsilon) / duration_));
        frac = std::clamp((pt - static_cast<double>(cycle) * duration_) / duration_, 0.0, 1.0);
    }
    if (forward && finished && nestedDone_) return;  // a nested tween already at its end
    if (loopType == LoopType::Yoyo && (cycle & 1)) frac = 1 - frac;
    if (!muted_) {
        forwardNow_ = forward;
        try {
            apply(cycle, ease.evaluate(frac));
        } catch (const std::exception& e) {
            silence(e.what());
            return;
        }
        if (gone()) return;  // a sequence part's callback ended everything
    }
    if (!forward) {
        // Taking the count back lets rewound loops fire onStepComplete again when replayed, and
        // clearing nestedDone_ lets the part finish again.
        completedLoops_ = finished ? n : cycle;
        nestedDone_ = finished;
        return;
    }
    if (muted_) {
        if (finished) nestedDone_ = true;
        return;
    }
    fire(onUpdate, "onUpdate");
    const long long done = finished ? n : cycle;
    // One long step may cross several loops: with endless loops of 0.1 s, a first step of 0.35 s
    // fires this three times.
    while (completedLoops_ < done) {
        ++completedLoops_;
        fire(onStepComplete, "onStepComplete");
        if (gone()) return;
    }
    if (finished) finish();
}

void Tween::completeNow() {
    if (gone()) return;
    if (!started_ && !begin()) return;
    if (gone()) return;
    if (loops_ < 0) {
        // Cuts endless looping at the end of the current loop: with duration 2 and 5 s played,
        // floor(2.5) + 1 gives 3 loops and an end at 6 s.
        const double pt = std::max(0.0, elapsed_ - delay_);
        loops_ = static_cast<int>(std::floor(pt / duration_ + kTimeEpsilon)) + 1;
    }
    const double endTime = delay_ + duration_ * loops_;
    // goTo also fires onStepComplete for each loop not yet counted. The max keeps time from
    // running backwards when elapsed_ is already past the end.
    goTo(std::max(elapsed_, endTime), true);
}

void Tween::kill(bool complete) {
    if (gone()) return;
    if (parent_) {
        log::warning(describe() + ": a tween inside a sequence ends with its sequence; kill or complete that");
        return;
    }
    if (complete) completeNow();
    else end(State::Killed);
}

void Tween::complete() { kill(true); }

// ---------------------------------------------------------------------------------------------------
// Sequence

Sequence::Sequence() {
    // A sequence writes no property itself; its parts claim the channels. With usesDefaultEase_
    // cleared, Tweens::add leaves the Linear ease in place.
    takesPart_ = false;
    usesDefaultEase_ = false;
    ease.ease = Ease::Linear;
}

std::string Sequence::describe() const { return "sequence"; }

bool Sequence::involves(std::uint64_t id) const {
    if (Tween::involves(id)) return true;
    for (auto& it : items_)
        if (it.tween && it.tween->involves(id)) return true;
    return false;
}

bool Sequence::accept(const std::shared_ptr<Tween>& t) {
    const char* problem = nullptr;
    if (started()) problem = "the sequence has already started";
    else if (!t || t->gone()) problem = "the tween has already ended";
    else if (t.get() == this) problem = "a sequence cannot contain itself";
    else if (t->nested()) problem = "the tween is already in a sequence";
    else if (t->started()) problem = "the tween has already started";
    else if (t->manager_ != manager_) problem = "the tween belongs to another world";
    if (problem) {
        log::warning(std::string("Sequence: tween not added: ") + problem);
        return false;
    }
    // Must happen before place(), where a loops_ of -1 would subtract the duration from the part's
    // length.
    if (t->loops_ < 0) {
        log::warning("Sequence: an infinitely looping tween plays once inside a sequence");
        t->loops_ = 1;
    }
    if (t->speedBased) {
        log::warning("Sequence: a speed-based tween inside a sequence takes its duration as seconds");
        t->speedBased = false;
    }
    if (t->realTime) log::warning("Sequence: the sequence's time drives its parts; realTime of a part is ignored");
    // From here on Tweens::update skips the tween and drops it from active_; the sequence's item
    // then keeps it alive.
    t->parent_ = this;
    return true;
}

// Fixes the part's slot and length. A delay of 0.5 and three loops of 2 s take 6.5 s, so a part
// placed at 1 s ends at 7.5 s, and length_ grows to that if it was shorter. upper_bound puts a
// part behind those with an equal start, which keeps insertion order.
void Sequence::place(double at, std::shared_ptr<Tween> t) {
    at = std::max(0.0, at);
    const double len = t->delay_ + t->duration_ * t->loops_;
    Item item{at, len, std::move(t), {}};
    auto pos = std::upper_bound(items_.begin(), items_.end(), at, [](double a, const Item& i) { return a < i.at; });
    items_.insert(pos, std::move(item));
    length_ = std::max(length_, at + len);
    lastAt_ = at;
}

void Sequence::append(std::shared_ptr<Tween> t) {
    if (accept(t)) place(length_, std::move(t));
}

void Sequence::join(std::shared_ptr<Tween> t) {
    // After appending a 2 s part and then a 3 s part, a join starts at 2 s. Intervals and
    // callbacks leave lastAt_ unchanged.
    if (accept(t)) place(lastAt_, std::move(t));
}

void Sequence::insert(double at, std::shared_ptr<Tween> t) {
    if (accept(t)) place(checkedSeconds(at, "insert time"), std::move(t));
}

void Sequence::appendInterval(double seconds) {
    if (started()) {
        log::warning("Sequence: interval not added: the sequence has already started");
        return;
    }
    // No item is stored: the greater length_ delays the next append, or holds the finished parts
    // when nothing follows.
    length_ += checkedSeconds(seconds, "interval");
}

void Sequence::appendCallback(std::function<void()> fn) { insertCallback(length_, std::move(fn)); }

void Sequence::insertCallback(double at, std::function<void()> fn) {
    if (started()) {
        log::warning("Sequence: callback not added: the sequence has already started");
        return;
    }
    at = checkedSeconds(at, "callback time");
    Item item{at, 0, nullptr, std::move(fn)};
    auto pos = std::upper_bound(items_.begin(), items_.end(), at, [](double a, const Item& i) { return a < i.at; });
    items_.insert(pos, std::move(item));
    length_ = std::max(length_, at);
}

bool Sequence::startup() {
    // The length replaces any duration set earlier. A local_ of -1 lies before every item, so a
    // callback at time 0 still counts as newly reached in moveParts.
    duration_ = length_;
    local_ = -1;
    cycle_ = 0;
    return true;
}

// Moves the parts from one position within a loop to another. Going forwards, a callback fires if
// its time is after from and not after to, with the epsilon added to both limits so that adjoining
// steps neither repeat nor miss it. References into items_ stay valid because additions are
// refused after the start. gone() is tested for each item, as a part's callback can end the
// sequence.
void Sequence::moveParts(double from, double to, bool callbacks) {
    // Times compare with kTimeEpsilon, as waits do: a part at 0.75 s begins on the 45th step of 1/60 s.
    if (to >= from) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (gone()) return;
            Item& it = items_[i];
            if (it.at > to + kTimeEpsilon) break;
            if (!it.tween) {
                if (callbacks && it.at > from + kTimeEpsilon) fire(it.callback, "sequence callback");
                continue;
            }
            Tween& t = *it.tween;
            // A part already passed is left alone, so it does not overwrite what a later part
            // writes to the same property.
            if (t.nestedDone_ && from >= it.at + it.length) continue;
            t.goTo(std::clamp(to - it.at, 0.0, it.length), callbacks);
        }
        return;
    }
    // Going backwards, the latest part is handled first: of two moves on one axis, the earlier
    // then writes last and leaves its own start value.
    for (std::size_t i = items_.size(); i-- > 0;) {
        if (gone()) return;
        Item& it = items_[i];
        if (!it.tween || !it.tween->started() || it.at > from) continue;
        if (to >= it.at + it.length) continue;  // stays at its end
        it.tween->goTo(std::max(0.0, to - it.at), false);
    }
}

// Plays out each loop boundary crossed since the last call before placing the parts in the current
// loop. For a linear Yoyo of length 2, 2.5 s gives cycle 1 and target 1.5, so the parts go to 2
// and then back to 1.5. Eased values that overshoot are held within 0..length_.
void Sequence::apply(long long cycle, double eased) {
    const bool callbacks = forwardNow_;
    const double target = std::clamp(eased * length_, 0.0, length_);
    while (cycle_ < cycle && !gone()) {
        if (loopType == LoopType::Yoyo) {
            const double edge = (cycle_ & 1) ? 0.0 : length_;
            moveParts(local_, edge, callbacks);
            local_ = edge;
        } else {
            // Plays to the end, then rewinds without callbacks. Resetting local_ to -1 lets
            // callbacks at time 0 fire again in the next loop.
            moveParts(local_, length_, callbacks);
            moveParts(length_, 0, false);
            local_ = -1;
        }
        ++cycle_;
    }
    if (gone()) return;
    cycle_ = cycle;
    moveParts(local_, target, callbacks);
    local_ = target;
}

void Sequence::afterEnd() {
    for (auto& it : items_)
        if (it.tween && !it.tween->muted_) it.tween->fire(it.tween->onKill, "onKill");
}

// ---------------------------------------------------------------------------------------------------
// Handles

template <class Self>
Tween* TweenHandle<Self>::get() const {
    // The shared_ptr is released on return, so the raw pointer is for immediate use; active_ or
    // the enclosing sequence owns the tween.
    auto p = w_.lock();
    return p && !p->gone() ? p.get() : nullptr;
}

template <class Self>
bool TweenHandle<Self>::isPlaying() const {
    Tween* t = get();
    return t && t->started() && !t->paused();
}

template <class Self>
float TweenHandle<Self>::duration() const {
    Tween* t = get();
    return t ? static_cast<float>(t->duration()) : 0.f;
}

template <class Self>
float TweenHandle<Self>::elapsed() const {
    Tween* t = get();
    return t ? static_cast<float>(t->elapsed()) : 0.f;
}

template <class Self>
int TweenHandle<Self>::completedLoops() const {
    Tween* t = get();
    return t ? t->completedLoops() : 0;
}

template <class Self>
Self& TweenHandle<Self>::ease(Ease e) {
    if (Tween* t = get()) {
        t->ease.ease = e;
        // EaseSpec::evaluate prefers a curve, so an earlier one must go for e to count. Overshoot
        // and period keep their values, unlike in the form that takes them as arguments.
        t->ease.curve.reset();
    }
    return self();
}

template <class Self>
Self& TweenHandle<Self>::ease(Ease e, float overshootOrAmplitude, float period) {
    if (Tween* t = get()) t->ease = EaseSpec{e, overshootOrAmplitude, period, nullptr};
    return self();
}

template <class Self>
Self& TweenHandle<Self>::ease(const AnimationCurve& curve) {
    if (Tween* t = get()) {
        // Sorting a private copy leaves the caller's curve as it was, and later edits to that
        // curve do not reach the tween.
        auto copy = std::make_shared<AnimationCurve>(curve);
        copy->sortKeys();
        t->ease.curve = std::move(copy);
    }
    return self();
}

template <class Self>
Self& TweenHandle<Self>::delay(float seconds) {
    if (Tween* t = get()) t->setDelay(seconds);
    return self();
}

template <class Self>
Self& TweenHandle<Self>::loops(int count, LoopType type) {
    if (Tween* t = get()) t->setLoops(count, type);
    return self();
}

template <class Self>
Self& TweenHandle<Self>::relative(bool on) {
    if (Tween* t = get()) t->relative = on;
    return self();
}

template <class Self>
Self& TweenHandle<Self>::from(bool on) {
    if (Tween* t = get()) t->from = on;
    return self();
}

template <class Self>
Self& TweenHandle<Self>::realTime(bool on) {
    if (Tween* t = get()) t->realTime = on;
    return self();
}

template <class Self>
Self& TweenHandle<Self>::speedBased(bool on) {
    if (Tween* t = get()) t->speedBased = on;
    return self();
}

template <class Self>
Self& TweenHandle<Self>::link(const Object& owner) {
    if (Tween* t = get()) t->link(owner);
    return self();
}

template <class Self>
Self& TweenHandle<Self>::link(const Transform& owner) {
    return link(static_cast<const Object&>(owner.gameObject()));
}

template <class Self>
Self& TweenHandle<Self>::onStart(std::function<void()> fn) {
    if (Tween* t = get()) t->onStart = std::move(fn);
    return self();
}

template <class Self>
Self& TweenHandle<Self>::onUpdate(std::function<void()> fn) {
    if (Tween* t = get()) t->onUpdate = std::move(fn);
    return self();
}

template <class Self>
Self& TweenHandle<Self>::onStepComplete(std::function<void()> fn) {
    if (Tween* t = get()) t->onStepComplete = std::move(fn);
    return self();
}

template <class Self>
Self& TweenHandle<Self>::onComplete(std::function<void()> fn) {
    if (Tween* t = get()) t->onComplete = std::move(fn);
    return self();
}

template <class Self>
Self& TweenHandle<Self>::onKill(std::function<void()> fn) {
    if (Tween* t = get()) t->onKill = std::move(fn);
    return self();
}

template <class Self>
Self& TweenHandle<Self>::pause() {
    if (Tween* t = get()) t->setPaused(true);
    return self();
}

template <class Self>
Self& TweenHandle<Self>::play() {
    if (Tween* t = get()) t->setPaused(false);
    return self();
}

template <class Self>
void TweenHandle<Self>::kill(bool complete) {
    if (Tween* t = get()) t->kill(complete);
}

template <class Self>
void TweenHandle<Self>::complete() {
    if (Tween* t = get()) t->complete();
}

// The member bodies are defined in this file, so a new handle type needs its own instantiation
// here.
template class TweenHandle<TweenRef>;
template class TweenHandle<SequenceRef>;

Sequence* SequenceRef::sequence() const {
    Tween* t = get();
    return t ? t->asSequence() : nullptr;
}

SequenceRef& SequenceRef::append(const TweenRef& t) {
    // A tween that no longer exists locks to null, which accept() turns down with a warning.
    if (Sequence* s = sequence()) s->append(t.weak().lock());
    return *this;
}

SequenceRef& SequenceRef::join(const TweenRef& t) {
    if (Sequence* s = sequence()) s->join(t.weak().lock());
    return *this;
}

SequenceRef& SequenceRef::insert(float atSeconds, const TweenRef& t) {
    if (Sequence* s = sequence()) s->insert(atSeconds, t.weak().lock());
    return *this;
}

SequenceRef& SequenceRef::appendInterval(float seconds) {
    if (Sequence* s = sequence()) s->appendInterval(seconds);
    return *this;
}

SequenceRef& SequenceRef::appendCallback(std::function<void()> fn) {
    if (Sequence* s = sequence()) s->appendCallback(std::move(fn));
    return *this;
}

SequenceRef& SequenceRef::insertCallback(float atSeconds, std::function<void()> fn) {
    if (Sequence* s = sequence()) s->insertCallback(atSeconds, std::move(fn));
    return *this;
}

float SequenceRef::length() const {
    Sequence* s = sequence();
    return s ? static_cast<float>(s->length()) : 0.f;
}

// ---------------------------------------------------------------------------------------------------
// Tweens

Tweens::Tweens(World& w) : world_(w) {
    // The system captures this, so the destructor has to remove it under the same name.
    w.addSystem(Phase::AfterUpdate, 200, "tweens", [this] { update(); });
}

Tweens::~Tweens() { world_.removeSystem("tweens"); }

void Tweens::add(const std::shared_ptr<Tween>& t) {
    // accept() compares manager_ to keep worlds apart, and begin() needs it for claim. The default
    // ease is copied now, so later changes to settings do not affect this tween.
    t->manager_ = this;
    t->bornFrame_ = world_.clock().frameCount();
    if (t->usesDefaultEase_) t->ease = EaseSpec{settings.defaultEase, settings.defaultOvershoot, settings.defaultPeriod, nullptr};
    active_.push_back(t);
}

void Tweens::update() {
    const Clock& clock = world_.clock();
    const std::int64_t frame = clock.frameCount();
    const double scaled = clock.deltaTimeD(), real = clock.unscaledDeltaTimeD();
    // Tweens made by callbacks are appended behind `n` and wait for the next frame anyway.
    const std::size_t n = active_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The pointer is to the tween, not to the list element, so it survives a callback that
        // grows active_.
        Tween* t = active_[i].get();
        if (t->ended() || t->parent_ || t->bornFrame_ >= frame) continue;
        if (t->paused_) {
            if (!t->targetsAlive()) t->silence(nullptr);
            continue;
        }
        t->elapsed_ += t->realTime ? real : scaled;
        t->goTo(t->elapsed_, true);
    }
    // Nested tweens now belong to their sequence only.
    std::erase_if(active_, [](const std::shared_ptr<Tween>& t) { return t->ended() || t->parent_; });
}

// Takes the channels of t away from started tweens with the same target and property. The visitor
// receives itself as an argument so that it can descend into nested sequences, which also reaches
// siblings of t. Parts still listed in active_ are skipped by the loop, since they are visited
// through their sequence.
void Tweens::claim(Tween& t) {
    if (!t.takesPart_ || t.mask_ == 0 || t.targetId_ == 0) return;
    auto visit = [&t](Tween& u, auto& self) -> void {
        if (&u == &t || u.gone()) return;
        if (Sequence* s = u.asSequence()) {
            s->forEachPart([&](Tween& part) { self(part, self); });
            return;
        }
        // A sequence part already at its end holds nothing (a later part on the same channel follows it).
        if (!u.takesPart_ || !u.started_ || u.muted_ || u.nestedDone_ || u.targetId_ != t.targetId_ ||
            u.property_ != t.property_)
            return;
        const std::uint8_t common = u.mask_ & t.mask_;
        if (common) u.loseChannels(common);
    };
    // By index: a kill callback may start tweens (and grow the list) meanwhile.
    for (std::size_t i = 0; i < active_.size(); ++i) {
        Tween& u = *active_[i];
        if (u.ended() || u.parent_) continue;
        visit(u, visit);
    }
}

// Handles top-level tweens; a match on a part acts on its whole sequence, because involves() looks
// inside. Tweens with a lost target are silenced here and not counted.
int Tweens::killWhere(std::uint64_t id, bool all, bool complete) {
    int n = 0;
    // Only the tweens that exist now: those made by the callbacks run here are left alone.
    const std::size_t count = active_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Tween* t = active_[i].get();
        if (t->gone() || t->parent_) continue;
        if (!t->targetsAlive()) {
            t->silence(nullptr);
            continue;
        }
        if (!all && !t->involves(id)) continue;
        ++n;
        if (complete) t->completeNow();
        else t->end(Tween::State::Killed);
    }
    return n;
}

int Tweens::killAll(bool complete) { return killWhere(0, true, complete); }
int Tweens::kill(const Object& target, bool complete) { return killWhere(target.instanceId(), false, complete); }
int Tweens::kill(const Transform& target, bool complete) { return kill(target.gameObject(), complete); }

bool Tweens::isTweening(const Object& target) const {
    const std::uint64_t id = target.instanceId();
    for (auto& t : active_)
        if (!t->gone() && !t->parent_ && t->targetsAlive() && t->involves(id)) return true;
    return false;
}

bool Tweens::isTweening(const Transform& target) const { return isTweening(target.gameObject()); }

int Tweens::count() const {
    int n = 0;
    for (auto& t : active_)
        if (!t->gone() && !t->parent_ && t->targetsAlive()) ++n;
    return n;
}

std::uint32_t Tweens::propertyId(std::string_view name) {
    // Ids are index + 1, which keeps 0 free for the transform. Names are not removed, so an id
    // keeps its meaning for the life of this object.
    for (std::size_t i = 0; i < properties_.size(); ++i)
        if (properties_[i] == name) return static_cast<std::uint32_t>(i + 1);
    properties_.emplace_back(name);
    return static_cast<std::uint32_t>(properties_.size());
}

std::string_view Tweens::propertyName(std::uint32_t id) const {
    if (id == 0 || id > properties_.size()) return "transform";
    // The view points into properties_, and adding a name may reallocate that vector, so it should
    // not be kept.
    return properties_[id - 1];
}

}  // namespace sb
