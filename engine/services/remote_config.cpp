/*
 * Looks defaults up in a map that compares string_view keys directly, so a lookup needs no
 * temporary string; a missing key is reported but never added.
 */
#include "engine/services/remote_config.h"

namespace sb {

void RemoteConfig::setDefault(std::string_view key, std::string_view text) {
    defaults_.insert_or_assign(std::string(key), std::string(text));
}

std::string RemoteConfig::getDefault(std::string_view key) const {
    auto it = defaults_.find(key);
    return it == defaults_.end() ? std::string() : it->second;
}

bool RemoteConfig::hasDefault(std::string_view key) const { return defaults_.find(key) != defaults_.end(); }

RemoteConfig& remoteConfig() {
    static RemoteConfig config;
    return config;
}

}  // namespace sb
