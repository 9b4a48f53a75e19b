/*
 * Builds a menu from scene JSON, reads its fields back from the components, then copies a row and
 * taps both rows. The path under test runs from the file's reference to a button's call, and from
 * a tap to an operation on the row's RowOwner, which writes its id to a log. The copy must have
 * its call pointed at itself, or both taps would log the same row.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/joystick.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_fixture.h"

namespace sb::test {
namespace {

struct RowOwner : ComponentOf<RowOwner> {
    static constexpr const char* kTypeName = "RowOwner";
    // Left out of reflect(), so a scene file cannot set it. The test points it at its own list,
    // and while it is null a click leaves no trace.
    std::vector<std::string>* log = nullptr;
    int id = 0;
    void reflect(Fields& f) override { f.field("id", id); }
    void operations(Operations& ops) override {
        // The operation captures this, so the logged id shows which component was really called.
        ops.add("btnPlayClick", [this] {
            if (log) log->push_back("play " + std::to_string(id));
        });
    }
};

class SceneTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // Types are registered before a scene is built, because the file names its components by
        // type string.
        registerUiComponents();
        ComponentRegistry::add<RowOwner>();
    }
};

// A row template as a scene file writes it: its button calls an operation on a component of the row.
const char* kRowScene = R"({"objects": [
  {"name": "Menu", "components": [{"type": "Canvas", "fields": {"referenceResolution": [1000, 2000], "sortingOrder": 5}}],
   "children": [
    {"name": "Row", "id": "row",
     "components": [
       {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [500, 1000],
                                            "sizeDelta": [400, 100]}},
       {"type": "Image", "fields": {"color": "#FF8800", "raycastTarget": true}},
       {"type": "Button", "fields": {"pressedColor": [0.5, 0.5, 0.5, 1],
         "onClick": [{"target": {"ref": "#row"}, "operation": "btnPlayClick"}]}},
       {"type": "RowOwner", "fields": {"id": 7}}],
     "children": [
       {"name": "Label", "components": [
         {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
         {"type": "Text", "fields": {"text": "Song", "fontSize": 30, "alignment": 4, "raycastTarget": false}}]},
       {"name": "Volume", "components": [
         {"type": "RectTransform", "fields": {"sizeDelta": [100, 20]}},
         {"type": "Slider", "fields": {"minValue": 0, "maxValue": 2, "value": 1.5}}]},
       {"name": "Stick", "components": [
         {"type": "RectTransform", "fields": {}},
         {"type": "Joystick", "fields": {"handleRange": 80, "deadZone": 0.1}}]}
     ]}
  ]}]})";

TEST_F(SceneTest, SceneFilesSetFieldsAndCopiesCallTheirOwnRow) {
    Assets::buildScene(nlohmann::json::parse(kRowScene), "menu.json");
    step();
    GameObject* row = w->find("Row");
    ASSERT_TRUE(row);
    auto* button = row->getComponent<Button>();
    ASSERT_TRUE(button);
    // Stops the test if the call is absent, since calls[0] is read below.
    ASSERT_EQ(button->onClick.calls.size(), 1u);
    // The file refers to the row by its id, "#row", while find() above goes by its name, "Row".
    EXPECT_EQ(button->onClick.calls[0].target.get(), row);
    EXPECT_EQ(button->pressedColor, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(row->getComponent<Image>()->color, Color::fromBytes(0xFF, 0x88, 0x00));
    EXPECT_FLOAT_EQ(w->find("Volume")->getComponent<Slider>()->value, 1.5f);
    EXPECT_FLOAT_EQ(w->find("Stick")->getComponent<Joystick>()->handleRange, 80.f);
    // The file gives the alignment as the number 4.
    EXPECT_EQ(w->find("Label")->getComponent<Text>()->alignment, TextAnchor::MiddleCenter);

    // A copy of the row one row lower: its button calls the copy, not the template.
    std::vector<std::string> log;
    row->getComponent<RowOwner>()->log = &log;
    GameObject& copy = w->instantiate(*row, &row->transform().parent()->gameObject().transform());
    // A canvas y of 800 is screen y 2000 - 800 = 1200, where the second tap goes. The rows are 100
    // high and 200 apart, so they do not overlap.
    copy.getComponent<RectTransform>()->anchoredPosition = {500, 800};
    // A different id tells the two rows apart in the log.
    copy.getComponent<RowOwner>()->id = 8;
    copy.getComponent<RowOwner>()->log = &log;
    EXPECT_EQ(copy.getComponent<Button>()->onClick.calls[0].target.get(), &copy);
    // The template is tapped first and the copy second; the comparison below checks the order too.
    play(InputScript().tap(0, {500, 1000}).tap(3, {500, 1200}));
    EXPECT_EQ(log, (std::vector<std::string>{"play 7", "play 8"}));
}

}  // namespace
}  // namespace sb::test
