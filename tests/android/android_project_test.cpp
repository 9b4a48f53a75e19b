// The Android project as far as this machine can check it: the manifest says what the game needs,
// the activity is SDL's, the Gradle build uses the same CMake project and ships assets/, and aapt
// compiles the resources. (Debian has no android.jar, so aapt cannot resolve the manifest's android:
// attributes; they are checked as text here and by the SDK's aapt2 in a real build.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
const fs::path kAndroid = fs::path(SKYBEAT_SOURCE_DIR) / "android";

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool has(const std::string& text, const std::string& pattern) { return std::regex_search(text, std::regex(pattern)); }

TEST(AndroidProject, ManifestAsksForPortraitGles3AndStartsTheSdlActivity) {
    const std::string m = read(kAndroid / "app/src/main/AndroidManifest.xml");
    ASSERT_FALSE(m.empty());
    EXPECT_TRUE(has(m, R"(<uses-feature\s+android:glEsVersion="0x00030000"\s+android:required="true")")) << "GLES 3.0 required";
    EXPECT_TRUE(has(m, R"(android:screenOrientation="portrait")"));
    EXPECT_TRUE(has(m, R"(<activity\s+android:name="com\.skybeat\.game\.SkybeatActivity")"));
    EXPECT_TRUE(has(m, R"(android\.intent\.category\.LAUNCHER)"));
    const std::string java = read(kAndroid / "app/src/main/java/com/skybeat/game/SkybeatActivity.java");
    EXPECT_TRUE(has(java, R"(class SkybeatActivity extends SDLActivity)"));
    EXPECT_TRUE(has(java, R"("main")")) << "loads libmain.so, the skybeat target";
}

TEST(AndroidProject, GradleBuildsTheSameCMakeTargetAndPackagesTheAssets) {
    const std::string g = read(kAndroid / "app/build.gradle");
    EXPECT_TRUE(has(g, R"(path\s+'\.\./\.\./CMakeLists\.txt')"));
    EXPECT_TRUE(has(g, R"(targets\s+'skybeat')"));
    EXPECT_TRUE(has(g, R"(assets\.srcDirs\s*=\s*\['\.\./\.\./assets'\])"));
    EXPECT_FALSE(fs::exists(kAndroid / "gradlew")) << "no Gradle wrapper binaries in the tree";
    EXPECT_FALSE(fs::exists(kAndroid / "gradle/wrapper/gradle-wrapper.jar"));
    EXPECT_TRUE(fs::exists(fs::path(SKYBEAT_SOURCE_DIR) / "docs/android.md"));
}

TEST(AndroidProject, AaptCompilesTheResources) {
    ASSERT_EQ(std::system("aapt version > /dev/null 2>&1"), 0) << "aapt is missing: install aapt (scripts/packages.txt)";
    const fs::path out = fs::path(SKYBEAT_BINARY_DIR) / "test-tmp" / ("aapt-" + std::to_string(::getpid()));
    fs::create_directories(out);
    // A manifest with no framework attributes, so the resources compile without android.jar.
    std::ofstream(out / "AndroidManifest.xml") << "<manifest package=\"com.skybeat.game\"/>\n";
    const std::string cmd = "aapt package -f -M \"" + (out / "AndroidManifest.xml").string() + "\" -S \"" +
                            (kAndroid / "app/src/main/res").string() + "\" -F \"" + (out / "res.apk").string() +
                            "\" > \"" + (out / "log.txt").string() + "\" 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read(out / "log.txt");
    const std::string dump = "aapt dump resources \"" + (out / "res.apk").string() + "\" > \"" + (out / "dump.txt").string() + "\" 2>&1";
    ASSERT_EQ(std::system(dump.c_str()), 0) << read(out / "dump.txt");
    EXPECT_TRUE(has(read(out / "dump.txt"), R"(string/app_name)"));
    fs::remove_all(out);
}

}  // namespace
