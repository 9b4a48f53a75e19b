/*
 * Checks an address and then either hands it to SDL or records it, depending on the installed
 * opener. Both openers apply the same check first, so a recorded address is one the SDL opener
 * would also have passed on.
 */
#include "engine/services/web_page.h"

#include <SDL2/SDL.h>

#include "engine/base/log.h"
#include "engine/services/service_slot.h"

namespace sb {

bool isWebAddress(std::string_view url) {
    std::string_view rest;
    if (url.substr(0, 7) == "http://") rest = url.substr(7);
    else if (url.substr(0, 8) == "https://") rest = url.substr(8);
    else return false;
    if (rest.empty() || rest.front() == '/' || url.size() > 2048) return false;
    // Read as unsigned, so UTF-8 bytes above 0x7F are not taken for negative values and refused.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool SdlWebPageOpener::open(std::string_view url) {
    if (!isWebAddress(url)) {
        log::error("web page: not a web address: '" + std::string(url) + "'");
        return false;
    }
    // SDL needs a null-terminated string, which a string_view does not promise.
    const std::string u(url);
    if (SDL_OpenURL(u.c_str()) != 0) {
        log::error("web page: cannot open " + u + ": " + SDL_GetError());
        return false;
    }
    return true;
}

bool RecordingWebPageOpener::open(std::string_view url) {
    if (!isWebAddress(url)) {
        log::error("web page: not a web address: '" + std::string(url) + "'");
        return false;
    }
    opened.emplace_back(url);
    return true;
}

WebPageOpener& webPages() {
    return ServiceSlot<WebPageOpener>::get([] { return std::make_unique<SdlWebPageOpener>(); });
}

std::unique_ptr<WebPageOpener> installWebPages(std::unique_ptr<WebPageOpener> opener) {
    return ServiceSlot<WebPageOpener>::install(std::move(opener));
}

WebPageOpener* installedWebPages() { return ServiceSlot<WebPageOpener>::installed(); }

}  // namespace sb
