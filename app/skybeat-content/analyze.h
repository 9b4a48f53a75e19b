#pragma once
// `skybeat-content analyze AUDIO [--json]`: the beat string of an audio file.
#include <string>

#include <CLI/CLI.hpp>

struct AnalyzeCommand {
    CLI::App* command = nullptr;
    std::string file;
    bool json = false;
};

// Adds the subcommand to the tool; the returned record fills in as the command line is parsed.
AnalyzeCommand& addAnalyzeCommand(CLI::App& app);
// Prints the beat string (or the JSON document) on stdout; an error line on stderr and 1 on failure.
int runAnalyzeCommand(const AnalyzeCommand& c);
