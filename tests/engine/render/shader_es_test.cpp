// Every program the renderer links, checked by the reference GLSL compiler as OpenGL ES 3.00, so a
// desktop-only construct fails here rather than on a phone's driver. Mesa accepts more than phones do.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/render/renderer.h"

namespace sb {
namespace {

namespace fs = std::filesystem;

struct Verdict {
    bool accepted = false;
    std::string output;
};

fs::path scratch() {
    fs::path dir = fs::path(SKYBEAT_BINARY_DIR) / "test-tmp" / ("shaders-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// The stage comes from the file extension (.vert / .frag); the profile from the `#version` line.
Verdict validate(const std::string& source, const std::string& fileName) {
    fs::path file = scratch() / fileName;
    std::ofstream(file, std::ios::binary) << source;
    std::string cmd = "glslangValidator \"" + file.string() + "\" 2>&1";
    Verdict v;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return v;
    std::array<char, 512> buf;
    while (std::fgets(buf.data(), buf.size(), p)) v.output += buf.data();
    v.accepted = ::pclose(p) == 0;
    return v;
}

bool haveValidator() { return std::system("glslangValidator --version > /dev/null 2>&1") == 0; }

class ShaderEs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(haveValidator()) << "glslangValidator is missing: install glslang-tools (scripts/packages.txt)";
    }
};

TEST_F(ShaderEs, EveryRendererProgramIsValidGlslEs300) {
    const auto programs = rendererShaderSources();
    ASSERT_GE(programs.size(), 5u);
    int n = 0;
    for (const auto& p : programs) {
        for (const auto& [source, ext] : {std::pair{&p.vertex, ".vert"}, std::pair{&p.fragment, ".frag"}}) {
            EXPECT_EQ(source->rfind("#version 300 es\n", 0), 0u) << p.name << ext << " must start with #version 300 es";
            Verdict v = validate(*source, "program" + std::to_string(n) + ext);
            EXPECT_TRUE(v.accepted) << p.name << ext << ":\n" << v.output << "\n--- source ---\n" << *source;
        }
        ++n;
    }
}

// The check itself must tell ES from desktop GLSL, or the test above proves nothing.
TEST_F(ShaderEs, ValidatorRejectsWhatPhonesReject) {
    struct Case {
        const char* what;
        const char* file;
        const char* source;
        bool accepted;
    };
    const Case cases[] = {
        {"a plain ES fragment shader", "ok.frag",
         "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", true},
        {"no default float precision in a fragment shader", "noprec.frag",
         "#version 300 es\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", false},
        {"desktop-only double", "double.vert",
         "#version 300 es\nvoid main() { double d = 1.0; gl_Position = vec4(float(d)); }\n", false},
        {"implicit int to float", "implicit.vert", "#version 300 es\nvoid main() { float f = 1; gl_Position = vec4(f); }\n",
         false},
    };
    for (const auto& c : cases) {
        Verdict v = validate(c.source, c.file);
        EXPECT_EQ(v.accepted, c.accepted) << c.what << ":\n" << v.output;
    }
}

}  // namespace
}  // namespace sb
