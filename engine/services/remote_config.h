#pragma once
// Remote configuration defaults: components register the in-app default text of their key and then
// read that same text back. Fetched values are never read by the game, so there is no fetch here; the
// registry is one process-wide map. Main thread only.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sb {

class RemoteConfig {
public:
    // A second registration of a key replaces the first.
    void setDefault(std::string_view key, std::string_view text);
    // "" for a key never registered.
    std::string getDefault(std::string_view key) const;
    bool hasDefault(std::string_view key) const;
    const std::map<std::string, std::string, std::less<>>& defaults() const { return defaults_; }
    void clear() { defaults_.clear(); }

private:
    std::map<std::string, std::string, std::less<>> defaults_;
};

RemoteConfig& remoteConfig();

}  // namespace sb
