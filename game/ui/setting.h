#pragma once
// The settings dialog: music and sound sliders applied to the music player at once and stored, and
// the audio latency calibration (tap along to clicks; the result becomes "audio.latency_ms").
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

class Setting : public sb::ComponentOf<Setting> {
public:
    static constexpr const char* kTypeName = "Setting";

    sb::Ref<sb::Slider> sldMusic;
    sb::Ref<sb::Slider> sldSound;
    sb::Ref<sb::GameObject> dialogSetting;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;

    void openSetting();
    void closeSetting();
    void changeMusic();
    void changeSound();

private:
    bool wired_ = false;
};

// Clicks at `bpm`; the player taps the big button on each one, `taps` times. The median offset of the
// taps (slips dropped) is applied to the audio clock and written into the user's settings file; the
// minus and plus buttons nudge it by `stepMs`.
class AudioCalibration : public sb::ComponentOf<AudioCalibration> {
public:
    static constexpr const char* kTypeName = "AudioCalibration";

    float bpm = 100;
    std::int32_t taps = 16;
    float stepMs = 5;
    sb::Ref<sb::Text> txtLatency;
    sb::Ref<sb::Text> txtStatus;
    sb::Ref<sb::GameObject> btnTap;  // shown while the clicks play

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

    void startCalibration();
    void tapBeat();
    void latencyMinus();
    void latencyPlus();

    bool running() const { return running_; }
    // The latency in use, milliseconds.
    static double currentLatencyMs();
    // Applies it to the audio clock and stores it in the user's settings file.
    static void applyLatencyMs(double ms);

private:
    void finish();
    void showLatency();
    bool running_ = false;
    double startAt_ = 0;
    int clicksPlayed_ = 0;
    std::vector<double> clickTimes_;
    std::vector<double> offsets_;
};
