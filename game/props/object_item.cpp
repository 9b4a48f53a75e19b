/*
 * Handles letter pickups for a hidden word. On enabling, a letter pickup reads the current word
 * and progress from PlayerPrefsController and claims a slot in Util::itemCharShow, which all
 * pickups share. EatCharItem must follow such a load, because it stores the _wordShow and _charOut
 * set there. Completing the word moves the stored index on and hides the platforms of letters not
 * yet eaten.
 */
#include "game/props/object_item.h"

#include "engine/core/world.h"
#include "engine/render/sprite_renderer.h"
#include "engine/base/log.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/tag_define.h"
#include "game/core/util.h"
#include "game/core/peers.h"

void ObjectItem::CharItem::reflect(sb::Fields& f) {
    // A field holds text, so the char travels as a string of length one, or an empty one for 0. On
    // the way back only the first character is kept.
    std::string c = _Char ? std::string(1, _Char) : std::string();
    f.field("_Char", c);
    _Char = c.empty() ? 0 : c[0];
    f.field("_spShow", _spShow);
    f.field("_isExist", _isExist);
}

void ObjectItem::Word::reflect(sb::Fields& f) {
    f.field("_NameWord", _NameWord);
    f.field("_Word", _Word);
}

void ObjectItem::reflect(sb::Fields& f) {
    f.field("loaiItem", loaiItem);
    f.field("checkItemChar", checkItemChar);
    f.field("checkEatItemChar", checkEatItemChar);
    f.field("spItemChar", spItemChar);
    f.field("wordItems", wordItems);
    f.field("objItemChar", objItemChar);
}

void ObjectItem::operations(sb::Operations& ops) {
    ops.add("realoadItemChar", [this] { realoadItemChar(); });
    ops.add("EatCharItem", [this] { EatCharItem(); });
    ops.add("setStarPlatformItemChar", [this] { setStarPlatformItemChar(); });
}

void ObjectItem::onEnable() {
    if (checkItemChar) realoadItemChar();
}

void ObjectItem::realoadItemChar() {
    // An eaten pickup keeps its state when its object is enabled again.
    if (checkEatItemChar) return;
    _wordShow = PlayerPrefsController::_word();
    int a = PlayerPrefsController::_index_word();
    int b = PlayerPrefsController::_GetIndexChar(_wordShow);
    // This is a copy, so setting _isExist further down leaves wordItems unchanged. An index
    // outside the list keeps the word loaded before.
    if (a >= 0 && a < static_cast<int>(wordItems.size())) word = wordItems[a];
    sb::log::info("item OnEnable indexChar " + std::to_string(b));
    // Every letter is already collected, so there is nothing left to show.
    if (b >= static_cast<int>(word._Word.size())) {
        setStarPlatformItemChar();
        return;
    }
    std::vector<std::int32_t>& show = Util::itemCharShow;
    int slot = b;
    // With b = 2 and show[2] still 0, this pickup takes letter 2; if show[2] is set, it takes
    // letter 3. The flag of that second slot is not tested, so further pickups can show letter 3
    // as well.
    if (b < 0 || b >= static_cast<int>(show.size()) || show[b] != 0) {
        slot = b + 1;
        if (slot >= static_cast<int>(show.size())) return;
    }
    // With 20 slots the second letter can lie past the word's end; the pickup then keeps what it shows.
    if (slot >= static_cast<int>(word._Word.size())) return;
    show[slot] = 1;
    CharItem& c = word._Word[slot];
    if (spItemChar) spItemChar->sprite = c._spShow;
    c._isExist = true;
    _charOut = c._Char;
    sb::log::info(std::string(slot == b ? "Item char0 =" : "Item char1 =") + std::string(1, _charOut));
}

void ObjectItem::EatCharItem() {
    PlayerPrefsController::_SetIndexChar(_wordShow);
    PlayerPrefsController::_appendWordEat(_charOut);
    // Read again after the store was updated, so the display and the completion test use the new
    // progress.
    int eaten = PlayerPrefsController::_GetIndexChar(_wordShow);
    peers::showItemChar(eaten, _wordShow);
    // Set before the loop below, which skips eaten pickups and so leaves this one alone.
    checkEatItemChar = true;
    // The full-word flag is tested so that a word already marked complete does not move the index
    // on again.
    if (eaten >= static_cast<int>(_wordShow.size()) && PlayerPrefsController::_GetFullWord(_wordShow) == 0) {
        PlayerPrefsController::_next_index_word();
        PlayerPrefsController::_SetFullWord(_wordShow);
        PlayerPrefsController::_wordEat("");
        for (sb::GameObject* go : sb::world().findAllWithTag(TagDefine::ReloadItemchar)) {
            sb::Transform* parent = go->transform().parent();
            ObjectItem* other = parent ? parent->gameObject().getComponent<ObjectItem>() : nullptr;
            if (other && !other->checkEatItemChar) other->setStarPlatformItemChar();
        }
    }
}

void ObjectItem::setStarPlatformItemChar() {
    if (!objItemChar) return;
    // Hides the parent of the letter object, which takes everything below that parent with it.
    if (sb::Transform* parent = objItemChar->transform().parent()) parent->gameObject().setActive(false);
}
