#pragma once
// Which animation variant (1 to 3) the contact handler plays for this hurdle or long jump.
#include "engine/core/component.h"

class SetIdAnim : public sb::ComponentOf<SetIdAnim> {
public:
    static constexpr const char* kTypeName = "SetIdAnim";
    int idAnim = 1;
    void reflect(sb::Fields& f) override { f.field("idAnim", idAnim); }
};
