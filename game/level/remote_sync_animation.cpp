/*
 * Writes the lead-in times of a JSON text into the level-piece templates. awake() publishes this
 * registry, hands its default JSON to the remote configuration under kRemoteKey, parses that same
 * text and lets apply() match records to templates by idRemote.
 */
#include "game/level/remote_sync_animation.h"

#include <nlohmann/json.hpp>

#include "engine/base/log.h"
#include "engine/services/remote_config.h"
#include "game/level/get_info_animation.h"

void RemoteSyncAnimation::reflect(sb::Fields& f) {
    f.field("ListAnim", ListAnim);
    f.field("defaultValues", defaultValues);
}

std::optional<RemoteAnim> RemoteSyncAnimation::parse(std::string_view json, std::string* error) {
    try {
        const auto doc = nlohmann::json::parse(json);
        RemoteAnim out;
        for (const auto& r : doc.at("ListAnimSync")) {
            ::ListAnimSync rec;
            // Id_Anim and Time_Sync are required: at() throws if one is missing, and the whole
            // text is then refused, so no partial list reaches apply(). Name_Anim and Time_Anim
            // fall back to defaults when absent.
            rec.Id_Anim = r.at("Id_Anim").get<int>();
            rec.Name_Anim = r.value("Name_Anim", std::string());
            rec.Time_Anim = r.value("Time_Anim", 0.f);
            rec.Time_Sync = r.at("Time_Sync").get<float>();
            out.ListAnimSync.push_back(std::move(rec));
        }
        return out;
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

GetInfoAnimation* RemoteSyncAnimation::infoOf(const sb::GameObject* piece) {
    if (!piece) return nullptr;
    if (auto* info = piece->getComponent<GetInfoAnimation>()) return info;
    return const_cast<sb::GameObject*>(piece)->getComponentInChildren<GetInfoAnimation>(true);
}

void RemoteSyncAnimation::apply(const RemoteAnim& config) {
    for (const auto& piece : ListAnim) {
        GetInfoAnimation* info = infoOf(piece.get());
        // An empty entry in ListAnim gives no timing component and is skipped here, as is a
        // template not open to remote editing.
        if (!info || !info->canEditOnRemote) continue;
        for (const auto& rec : config.ListAnimSync)
            if (rec.Id_Anim == info->idRemote) info->timeBeat = rec.Time_Sync;
    }
}

void RemoteSyncAnimation::awake() {
    instance = this;
    sb::remoteConfig().setDefault(kRemoteKey, defaultValues);
    std::string error;
    auto config = parse(defaultValues, &error);
    if (!config) {
        sb::log::error("Offset_Animation_Sync: " + error + "; the pieces keep their own lead-ins");
        return;
    }
    apply(*config);
}
