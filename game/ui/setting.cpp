/*
 * Runs the settings dialog's volume sliders and a tap test that measures audio latency. A slider
 * change sets the live volume and passes it to the player preferences. In the test, update() plays
 * clicks, tapBeat() records how far each tap is from its nearest click, and finish() turns those
 * offsets into a latency that is applied and stored. `running_` guards the test: music is paused
 * when it is set and resumed wherever it is cleared.
 */
#include "game/ui/setting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/time/clock.h"
#include "game/core/player_prefs_controller.h"
#include "game/frontend/latency_calibration.h"
#include "game/frontend/sound_manager.h"

void Setting::reflect(sb::Fields& f) {
    f.field("sldMusic", sldMusic);
    f.field("sldSound", sldSound);
    f.field("dialogSetting", dialogSetting);
}

void Setting::operations(sb::Operations& ops) {
    ops.add("openSetting", [this] { openSetting(); });
    ops.add("closeSetting", [this] { closeSetting(); });
    ops.add("changeMusic", [this] { changeMusic(); });
    ops.add("changeSound", [this] { changeSound(); });
}

void Setting::start() {
    // A second start would add the listeners again and handle each slider move twice.
    if (wired_) return;
    wired_ = true;
    if (sb::Slider* s = sldMusic.get()) s->onValueChanged.addListener([this](float) { changeMusic(); });
    if (sb::Slider* s = sldSound.get()) s->onValueChanged.addListener([this](float) { changeSound(); });
}

// Sets the sliders without notifying, so that showing the stored volumes does not run changeMusic
// and changeSound.
void Setting::openSetting() {
    if (sb::Slider* s = sldMusic.get()) s->setValueWithoutNotify(SoundManager::storedMusicVolume());
    if (sb::Slider* s = sldSound.get()) s->setValueWithoutNotify(SoundManager::storedSoundVolume());
    if (sb::GameObject* d = dialogSetting.get()) d->setActive(true);
}

void Setting::closeSetting() {
    if (sb::GameObject* d = dialogSetting.get()) d->setActive(false);
}

// Without a sound manager or music the live volume is skipped, but the value still goes to the
// preferences.
void Setting::changeMusic() {
    sb::Slider* s = sldMusic.get();
    if (!s) return;
    const float v = std::clamp(s->getValue(), 0.f, 1.f);
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->music) {
        // The slider wins over a fade still running from the song's start.
        sm->fadeMusicVolume(v, 0);
        sm->music->setVolume(v);
    }
    PlayerPrefsController::getVolumeMusic(v);
}

void Setting::changeSound() {
    sb::Slider* s = sldSound.get();
    if (!s) return;
    const float v = std::clamp(s->getValue(), 0.f, 1.f);
    // Only the button click's volume is changed directly here.
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->buttonClick) sm->buttonClick->setVolume(v);
    PlayerPrefsController::getVolumeSound(v);
}

// ---- audio latency calibration ----

void AudioCalibration::reflect(sb::Fields& f) {
    f.field("bpm", bpm);
    f.field("taps", taps);
    f.field("stepMs", stepMs);
    f.field("txtLatency", txtLatency);
    f.field("txtStatus", txtStatus);
    f.field("btnTap", btnTap);
}

void AudioCalibration::operations(sb::Operations& ops) {
    ops.add("startCalibration", [this] { startCalibration(); });
    ops.add("tapBeat", [this] { tapBeat(); });
    ops.add("latencyMinus", [this] { latencyMinus(); });
    ops.add("latencyPlus", [this] { latencyPlus(); });
}

void AudioCalibration::onEnable() {
    showLatency();
    // onDisable leaves the tap button as it was, so a test cut short is tidied up here.
    if (sb::GameObject* b = btnTap.get()) b->setActive(false);
}

// Closing the screen in mid-test must resume the music that startCalibration paused; without a
// test running there is nothing to undo.
void AudioCalibration::onDisable() {
    if (!running_) return;
    running_ = false;
    if (SoundManager* sm = SoundManager::Instance()) sm->UnPauseMusic();
}

double AudioCalibration::currentLatencyMs() { return sb::Audio::of(sb::world()).latencySeconds() * 1000.0; }

// Works in whole milliseconds within the allowed range and takes effect at once. A failed write is
// only logged, and the audio keeps the new value.
void AudioCalibration::applyLatencyMs(double ms) {
    ms = std::clamp(std::round(ms), kMinLatencyMs, kMaxLatencyMs);
    sb::Audio::of(sb::world()).setLatencyMs(ms);
    const std::filesystem::path file = sb::writableDir() / "settings.json";
    std::error_code ec;
    // Starts from the existing file so that its other settings survive the rewrite. The error code
    // keeps a failed check from throwing; it then counts as no file.
    sb::Settings settings = std::filesystem::exists(file, ec) ? sb::Settings::fromFile(file) : sb::Settings{};
    settings.set("audio.latency_ms", ms);
    auto saved = sb::writeUserFile("settings.json", settings.root().dump(2) + "\n");
    if (!saved) sb::log::error("AudioCalibration: cannot store the latency: " + saved.error().text());
    else sb::log::info("audio latency offset set to " + std::to_string(static_cast<int>(ms)) + " ms");
}

// Ignored while a test runs, with fewer than 4 taps, or outside 30 to 300 bpm, which keeps the
// click period between 2 and 0.2 s.
void AudioCalibration::startCalibration() {
    if (running_ || bpm < 30 || bpm > 300 || taps < 4) return;
    running_ = true;
    // Unscaled time keeps the beat steady when game time is slowed or stopped.
    startAt_ = sb::world().clock().unscaledTime() + 0.5;  // a breath before the first click
    clicksPlayed_ = 0;
    clickTimes_.clear();
    offsets_.clear();
    if (SoundManager* sm = SoundManager::Instance()) sm->PauseMusic();
    if (sb::GameObject* b = btnTap.get()) b->setActive(true);
    if (sb::Text* t = txtStatus.get()) t->setText("Tap on every click");
}

void AudioCalibration::update() {
    if (!running_) return;
    const double now = sb::world().clock().unscaledTime();
    const double period = 60.0 / bpm;
    // Due times count from startAt_, so frame delays do not add up: at 120 bpm clicks are due 0,
    // 0.5 and 1 s after it. One update plays at most one click.
    if (now >= startAt_ + clicksPlayed_ * period) {
        // Records when the click was really triggered, not when it was due, since taps are
        // measured against it.
        clickTimes_.push_back(now);
        ++clicksPlayed_;
        if (SoundManager* sm = SoundManager::Instance()) sm->PlaySoundBtn();
    }
    // The player stopped tapping: give up after the clicks have run well past the taps asked for.
    if (clicksPlayed_ > taps * 2 + 4) {
        // With 8 taps asked for, the limit is 20 and the test ends on the 21st click.
        running_ = false;
        if (sb::GameObject* b = btnTap.get()) b->setActive(false);
        if (SoundManager* sm = SoundManager::Instance()) sm->UnPauseMusic();
        if (sb::Text* t = txtStatus.get()) t->setText("Not enough taps: try again");
    }
}

void AudioCalibration::tapBeat() {
    if (!running_) return;
    const double now = sb::world().clock().unscaledTime();
    const double period = 60.0 / bpm;
    // The nearest click: one already played, or the next one due (an early tap).
    double best = startAt_ + clicksPlayed_ * period;
    // At 120 bpm with clicks at 10, 10.5 and 11 s, the next is due at 11.5. A tap at 11.12 is
    // nearest to 11 and gives +0.12; one at 11.4 is nearest to 11.5 and gives -0.1.
    for (double c : clickTimes_)
        if (std::abs(now - c) < std::abs(now - best)) best = c;
    offsets_.push_back(now - best);
    if (sb::Text* t = txtStatus.get())
        t->setText("Tap " + std::to_string(offsets_.size()) + " of " + std::to_string(taps));
    // finish() clears `running_`, so further taps are ignored.
    if (static_cast<int>(offsets_.size()) >= taps) finish();
}

void AudioCalibration::finish() {
    running_ = false;
    if (sb::GameObject* b = btnTap.get()) b->setActive(false);
    if (SoundManager* sm = SoundManager::Instance()) sm->UnPauseMusic();
    auto e = latencyFromOffsets(offsets_);
    if (!e) {
        if (sb::Text* t = txtStatus.get()) t->setText("Taps too uneven: try again");
        // Without an estimate the latency in force stays as it was.
        return;
    }
    applyLatencyMs(e->latencyMs);
    if (sb::Text* t = txtStatus.get())
        t->setText("Measured from " + std::to_string(e->tapsUsed) + " taps");
    showLatency();
}

// Steps from the latency the audio uses now, so a measured value can be fine-tuned; applyLatencyMs
// stops it at the limits.
void AudioCalibration::latencyMinus() {
    applyLatencyMs(currentLatencyMs() - stepMs);
    showLatency();
}

void AudioCalibration::latencyPlus() {
    applyLatencyMs(currentLatencyMs() + stepMs);
    showLatency();
}

void AudioCalibration::showLatency() {
    if (sb::Text* t = txtLatency.get())
        t->setText(std::to_string(static_cast<int>(std::lround(currentLatencyMs()))) + " ms");
}
