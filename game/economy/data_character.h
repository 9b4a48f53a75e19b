#pragma once
// The character catalog (assets/characters/catalog.json): the looks the runner can wear, in unlock
// order. A character is a variation on the runner figure: its colours, its build (scales of the body
// parts, whose names the figure prefab keeps) and an optional headwear prefab put under the head.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/assets/assets.h"

struct CharacterLook {
    sb::Color shirt{1, 1, 1, 1};
    sb::Color trousers{1, 1, 1, 1};
    sb::Color skin{1, 1, 1, 1};
    sb::Color hair{1, 1, 1, 1};
    sb::Color shoes{1, 1, 1, 1};
    float height = 1;    // body and legs, lengthwise
    float width = 1;     // shoulders and torso, sideways
    float head = 1;      // head size
    float limbs = 1;     // arm and leg thickness
    std::string hairStyle = "short";  // "short" keeps the figure's own hair; "none" hides it
    std::string headwear;             // prefab put on the head ("" for none)
};

struct Character {
    std::int32_t Id_Character = 0;
    std::string Name_Character;
    std::string Description;
    std::int32_t Target_Song = 0;
    sb::AssetRef<sb::Mesh> mesh_skin;      // optional: a whole mesh in place of the figure
    sb::AssetRef<sb::Material> material;  // optional
    std::string typeUnlock;
    bool unlock = false;
    CharacterLook look;
};

struct DataCharacter {
    std::vector<Character> characters;

    // Throws std::runtime_error naming the record and field at fault.
    static DataCharacter fromJson(const nlohmann::json& doc);
};

// Lets AssetRef<DataCharacter> fields and Assets::load read catalog files (once; later calls do nothing).
void registerDataCharacterLoader();
