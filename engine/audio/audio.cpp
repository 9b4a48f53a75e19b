#include "engine/audio/audio.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/assets.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"

namespace sb {

AudioSettings AudioSettings::fromSettings(const Settings& settings) {
    AudioSettings s;
    s.latencyMs = settings.getDouble("audio.latency_ms", 0.0);
    s.masterVolume = settings.getFloat("audio.master_volume", 1.f);
    return s;
}

Audio::Audio(World& world) : world_(world), backend_(std::make_unique<VirtualAudioBackend>()) {
    world.addSystem(Phase::Late, 100, "audio", [this] { step(); });
}

Audio::~Audio() = default;

Audio& Audio::of(World& world) { return world.ext<Audio>(); }
Audio& Audio::current() { return of(World::current()); }

void Audio::useBackend(std::unique_ptr<AudioBackend> backend) {
    if (!backend) return;
    auto old = std::move(backend_);
    backend_ = std::move(backend);
    backend_->setLatency(latency_);
    for (auto* s : sources_) s->rebind(*old, *backend_);
}

void Audio::configure(const AudioSettings& settings) {
    setLatencyMs(settings.latencyMs);
    setMasterVolume(settings.masterVolume);
}

void Audio::setMasterVolume(float v) {
    masterVolume_ = std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 1.f;
    for (auto* s : sources_) s->syncParams();
}

void Audio::setLatencyMs(double ms) {
    // More than a second is no device latency but a typo.
    latency_ = std::isfinite(ms) ? std::clamp(ms, -1000.0, 1000.0) / 1000.0 : 0.0;
    backend_->setLatency(latency_);
}

void Audio::add(AudioSource& s) {
    if (std::find(sources_.begin(), sources_.end(), &s) == sources_.end()) sources_.push_back(&s);
}

void Audio::remove(AudioSource& s) {
    std::erase(sources_, &s);
    if (driftSource_ == &s) {
        driftSource_ = nullptr;
        drift_ = 0;
        lastHeard_ = -1;
    }
}

void Audio::step() {
    const double dt = world_.clock().unscaledDeltaTimeD();
    backend_->update(dt);
    for (auto* s : sources_) s->advance(dt);

    const AudioSource* heardSource = nullptr;
    double heard = 0;
    for (auto* s : sources_) {
        if (!s->isPlaying() || !s->voice()) continue;
        if (auto h = backend_->heardPosition(s->voice())) {
            heardSource = s;
            heard = *h;
            break;
        }
    }
    // Music plays at pitch 1 wherever a device reports its position.
    if (heardSource && heardSource->pitch() != 1.f) heardSource = nullptr;
    if (heardSource && heardSource == driftSource_ && heardSource->jumps_ == driftJumps_ && lastHeard_ >= 0) {
        // Frames of a catch-up burst see the device stand still, the next one sees it leap: summed,
        // that is the device's own advance against the clock's.
        drift_ += (heard - lastHeard_) - dt;
    } else if (!heardSource && driftSource_ && driftSource_->isPaused() && driftSource_->jumps_ == driftJumps_) {
        // Paused, the music and the game wait together: the gap is still there when both go on.
        return;
    } else {
        drift_ = 0;  // a new baseline: what the game did to the playhead is not drift
    }
    driftSource_ = heardSource;
    driftJumps_ = heardSource ? heardSource->jumps_ : 0;
    lastHeard_ = heardSource ? heard : -1;
}


void registerAudioComponents() {
    ComponentRegistry::add<AudioSource>();
    Assets::addLoader<AudioClip>([](const std::filesystem::path& file, const std::string&) {
        return AudioClip::load(file);
    });
}

}  // namespace sb
