/*
 * Registers the analyze subcommand and later runs it: parsing fills one shared record, then the
 * run step sends the file's warnings to stderr and its beat string or JSON to stdout. The command
 * line must be parsed between the two calls.
 */
#include "app/skybeat-content/analyze.h"

#include <iostream>
#include <memory>

#include "game/content/audio_analysis.h"

AnalyzeCommand& addAnalyzeCommand(CLI::App& app) {
    // Static because CLI11 keeps references to file and json and writes to them after this
    // function has returned.
    static AnalyzeCommand c;
    c.command = app.add_subcommand("analyze", "find the beats of an audio file (MP3, Ogg, FLAC, WAV) and print its beat string");
    c.command->add_option("AUDIO", c.file, "audio file")->required();
    c.command->add_flag("--json", c.json, "print {beat_string, beats, tempo, confidence, duration} as JSON");
    return c;
}

int runAnalyzeCommand(const AnalyzeCommand& c) {
    using namespace Belvoric::Audio;
    try {
        const AudioAnalysis a = analyzeAudio(c.file);
        for (const auto& w : a.warnings) std::cerr << "skybeat-content: warning: " << c.file << ": " << w << '\n';
        if (c.json) std::cout << toJson(a).dump() << '\n';
        else std::cout << a.beatString << '\n';
        std::cout.flush();
        // Output is buffered, so a full disk may show up no sooner than the flush.
        if (!std::cout) {
            std::cerr << "skybeat-content: cannot write to standard output\n";
            return 1;
        }
        return 0;
    } catch (const AnalysisError& e) {
        std::cerr << "skybeat-content: " << e.what() << '\n';
        return 1;
    }
}
