#pragma once
// A pickup on a platform: bag of stars, magnet, double score or a letter of the current hidden word.
// Letter pickups show the next letter still to collect (or the one after it); collecting every letter
// of the word completes it and moves the word list on. Progress lives in the preference store.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/texture.h"
#include "game/core/enums.h"

namespace sb {
class SpriteRenderer;
}

class ObjectItem : public sb::ComponentOf<ObjectItem> {
public:
    static constexpr const char* kTypeName = "ObjectItem";

    struct CharItem {
        char _Char = 0;
        sb::AssetRef<sb::Sprite> _spShow;
        bool _isExist = false;
        void reflect(sb::Fields& f);
    };
    struct Word {
        std::string _NameWord;
        std::vector<CharItem> _Word;
        void reflect(sb::Fields& f);
    };

    LoaiItem loaiItem = LoaiItem::TuiSao;
    bool checkItemChar = false;
    bool checkEatItemChar = false;
    sb::Ref<sb::SpriteRenderer> spItemChar;
    std::vector<Word> wordItems;
    std::string _wordShow;
    char _charOut = 0;
    Word word;
    sb::Ref<sb::GameObject> objItemChar;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void onEnable() override;

    void realoadItemChar();
    void EatCharItem();
    void setStarPlatformItemChar();
};
