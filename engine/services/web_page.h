#pragma once
// Opening a web page in the system browser (the privacy policy). In the window it is SDL_OpenURL;
// headless runs and tests install a recorder, which keeps the addresses asked for and opens nothing.
// Only http and https addresses are opened; anything else is refused with an error line.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class WebPageOpener {
public:
    virtual ~WebPageOpener() = default;
    // False when the address was refused or the system could not open it.
    virtual bool open(std::string_view url) = 0;
};

class SdlWebPageOpener final : public WebPageOpener {
public:
    bool open(std::string_view url) override;
};

class RecordingWebPageOpener final : public WebPageOpener {
public:
    bool open(std::string_view url) override;
    std::vector<std::string> opened;
};

// http:// or https:// followed by a host, no spaces or control characters.
bool isWebAddress(std::string_view url);

// The process-wide opener (an SdlWebPageOpener until one is installed).
WebPageOpener& webPages();
std::unique_ptr<WebPageOpener> installWebPages(std::unique_ptr<WebPageOpener> opener);
// The installed opener, or null while the default has not been made or installed.
WebPageOpener* installedWebPages();

}  // namespace sb
