#pragma once
// The registry of level-piece templates, indexed by piece id. At creation it applies the lead-in
// configuration ("Offset_Animation_Sync") to the templates in place, before any level builder starts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"

struct ListAnimSync {
    int Id_Anim = 0;
    std::string Name_Anim;  // a label
    float Time_Anim = 0;    // not used
    float Time_Sync = 0;    // the lead-in, seconds
};

struct RemoteAnim {
    std::vector<::ListAnimSync> ListAnimSync;
};

class GetInfoAnimation;

class RemoteSyncAnimation : public sb::ComponentOf<RemoteSyncAnimation> {
public:
    static constexpr const char* kTypeName = "RemoteSyncAnimation";
    static constexpr std::string_view kRemoteKey = "Offset_Animation_Sync";
    static inline sb::Ref<RemoteSyncAnimation> instance;

    std::vector<sb::Ref<sb::GameObject>> ListAnim;  // piece templates; index = piece id
    std::string defaultValues;                      // the timing configuration JSON

    void reflect(sb::Fields& f) override;
    void awake() override;

    // Parses the configuration; nullopt with `error` set when it is not the expected JSON.
    static std::optional<RemoteAnim> parse(std::string_view json, std::string* error);
    // Sets the lead-in of every editable template whose idRemote has a record (the last record wins).
    void apply(const RemoteAnim& config);
    // The timing component of a template (on its root, else the first one below it).
    static GetInfoAnimation* infoOf(const sb::GameObject* piece);
};
