#pragma once
// The process-wide instance of a platform service (preferences, analytics, ads, web client, device
// info): made by its default on first use when none is installed, and replaceable, so tests install
// their own and put the previous one back.
#include <memory>
#include <utility>

namespace sb {

template <class Service>
class ServiceSlot {
public:
    // The installed service, or the one `makeDefault()` returns, made on first use.
    template <class MakeDefault>
    static Service& get(MakeDefault&& makeDefault) {
        auto& s = slot();
        if (!s) s = makeDefault();
        return *s;
    }
    // The installed service, or null; makes nothing.
    static Service* installed() { return slot().get(); }
    // Installs `next` (null puts the default back on next use) and returns the previous one.
    static std::unique_ptr<Service> install(std::unique_ptr<Service> next) {
        return std::exchange(slot(), std::move(next));
    }

private:
    static std::unique_ptr<Service>& slot() {
        static std::unique_ptr<Service> s;
        return s;
    }
};

}  // namespace sb
