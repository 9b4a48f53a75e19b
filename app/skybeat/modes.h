#pragma once
// The ways skybeat runs; main.cpp only parses arguments into Options and picks one.
#include <cstdint>
#include <optional>
#include <string>

struct Options {
    bool headless = false;
    std::string dataDir, userDir;
    std::optional<int> song;
    std::optional<std::uint64_t> seed;
    bool json = false;
    std::string framesDir;
    int frameEvery = 6;
    std::string autoplay;
    bool autoplayGiven = false;
    std::string inputFile, recordFile;
    bool acceptContinue = false, declineContinue = false;
    bool printEvents = false;
    bool demo = false;
    bool plan = false;
    std::string beats;
    std::optional<float> minGap;
    std::optional<int> level;
    std::optional<int> piece;
    bool handSync = false;
    bool exitAfterRun = false;
    std::string steering;  // "drag", "joystick" or empty: settings.json, else the scene's
    std::optional<double> audioLatencyMs;
    bool boot = false;             // headless: start at the boot scene and follow the scene flow
    std::string calibrateTaps;     // headless: a tap file to turn into an audio latency
    std::string catalog;           // another song catalog file
    std::string importFile;  // --import: add this audio file to the player's own songs first
    bool play = false;       // --play: after --import, open the window on the imported song
};

int runPlanMode(const Options& o);
int runDemoMode(const Options& o);
int runHeadlessMode(const Options& o);
int runBootMode(const Options& o);
int runCalibrateTaps(const Options& o);
void setCatalogOverride(const std::string& file);
int runWindowMode(const Options& o);
// Imports o.importFile with a progress line; then plays it headless (--headless), in the window (--play)
// or exits.
int runImportMode(Options o);
