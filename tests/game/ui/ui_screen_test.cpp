// The results screen drawn offscreen: the PNG is kept in the build folder, and a few buttons and the
// backdrop are found where the layout puts them.
#include <filesystem>

#include "engine/host/host.h"
#include "engine/render/texture.h"
#include "tests/game/ui/ui_fixture.h"

namespace {

using UiScreen = UiFixture;

// Clamps the point into the image before indexing rows of four-byte RGBA, so a point off the frame
// gives an edge pixel instead of a read past the buffer: the {-1, -1} that centreOf returns for a
// missing object lands on pixel (0, 0). In a 540-wide image, (20, 700) starts at byte (700 * 540 +
// 20) * 4 = 1512080. Alpha is not read.
sb::Color pixelAt(const sb::Texture& t, sb::Vec2 p) {
    const int x = std::clamp(static_cast<int>(p.x), 0, t.width - 1);
    const int y = std::clamp(static_cast<int>(p.y), 0, t.height - 1);
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) + static_cast<std::size_t>(x)) * 4;
    return {t.rgba[i] / 255.f, t.rgba[i + 1] / 255.f, t.rgba[i + 2] / 255.f, 1};
}

sb::Vec2 centreOf(const char* name) {
    sb::GameObject* go = sb::world().find(name);
    if (!go) return {-1, -1};
    const sb::Vec4 b = go->getComponent<sb::RectTransform>()->screenBounds();
    return {(b.x + b.z) * 0.5f, (b.y + b.w) * 0.5f};
}

TEST_F(UiScreen, ResultsScreenShowsItsPanelAndButtons) {
    sb::preferences().setInt(PrefKeys::show_tutorial_free, 1);
    for (int id : {1, 2, 3}) PlayerPrefsController::setTypeMusic(id, TypeSong::Default);
    build();
    ui->PanelStart_Click();
    ui->AddScore(10, false);
    ui->GameOver();

    const auto dir = std::filesystem::path(SKYBEAT_BINARY_DIR) / "ui_screens";
    // Pictures of earlier runs must go first, since the loop below takes whatever file it finds.
    std::filesystem::remove_all(dir);
    sb::HeadlessOptions o;
    o.frames = 2;
    o.framesDir = dir.string();
    // Two frames with every second one rendered leave exactly one PNG, which is why the loop over
    // the folder needs no choice between files.
    o.renderEvery = 2;
    const sb::HeadlessResult r = sb::runHeadless(o);
    if (!r.error.empty()) GTEST_SKIP() << "no offscreen rendering here: " << r.error;
    ASSERT_EQ(r.framesWritten, 1);
    std::shared_ptr<sb::Texture> png;
    for (const auto& f : std::filesystem::directory_iterator(dir)) png = sb::Texture::load(f.path().string());
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, 540);

    // The limits leave room around the exact colour: #FFC928 is about 1.00, 0.79, 0.16.
    const sb::Color replay = pixelAt(*png, centreOf("BtnReplay") + sb::Vec2{0, 25});  // #FFC928, below its label
    EXPECT_GT(replay.r, 0.8f);
    EXPECT_GT(replay.g, 0.6f);
    EXPECT_LT(replay.b, 0.4f);
    const sb::Color shop = pixelAt(*png, centreOf("BtnShop") + sb::Vec2{0, 25});  // #7FD3FF, below its label
    EXPECT_GT(shop.b, 0.8f);
    EXPECT_LT(shop.r, 0.7f);
    const sb::Color play = pixelAt(*png, centreOf("BtnPlayGame") + sb::Vec2{0, 18});  // #52E07A, a suggestion row
    EXPECT_GT(play.g, 0.7f);
    EXPECT_LT(play.r, 0.5f);
    // #10162A adds up to about 0.31, well under the limit of 0.5.
    const sb::Color backdrop = pixelAt(*png, {20, 700});  // #10162A over the frame
    EXPECT_LT(backdrop.r + backdrop.g + backdrop.b, 0.5f);
}

}  // namespace
