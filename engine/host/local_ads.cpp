/*
 * Plays full-screen test ads on the engine's own UI and holds the process-wide ad provider. The
 * provider's State is an ad queue: open() builds the screen for one ad, tick() runs the rewarded
 * countdown, and closeScreen() takes the screen down. Outcomes are not reported directly but
 * pushed as events on the queue. `showing` and `rewarded` gate these steps, so a rewarded ad can
 * close only after tick() has granted its reward. A system registered once per world updates
 * whichever provider is current.
 */
#include "engine/host/local_ads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/core/world.h"
#include "engine/services/queued_ads.h"
#include "engine/services/service_slot.h"
#include "engine/time/clock.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace sb {

LocalAdsOptions LocalAdsOptions::fromSettings(const Settings& s) {
    LocalAdsOptions o;
    // The struct's own initial values are the fallbacks. A negative time becomes 0, which makes
    // the reward due on the first tick.
    o.videoSeconds = std::max(0.0, s.getDouble("local.video_seconds", o.videoSeconds));
    o.autoClose = s.getBool("local.auto_close", o.autoClose);
    return o;
}

struct LocalAdsProvider::State final : AdQueue {
    State(AdsSettings settings, LocalAdsOptions options, std::function<double()> clock)
        : AdQueue(std::move(settings), std::move(clock)), options(options) {}

    LocalAdsOptions options;
    // The full-screen ad on screen and its test screen.
    std::shared_ptr<QueuedAd> showing;
    // These three refs can go null while `showing` is still set, when the objects are destroyed
    // from elsewhere; tick() uses `screen` to detect that.
    Ref<GameObject> screen;
    Ref<Text> countdown;
    Ref<Button> close;
    double openedAt = 0;
    // Reset by open() and set by tick(); until it is set, a rewarded ad refuses to close.
    bool rewarded = false;

    bool busy() const override { return showing != nullptr; }
    void open(QueuedAd& ad) override;
    void tick() override;
    void closeScreen();
};

namespace {

RectTransform& rectOf(GameObject& go) {
    if (auto* r = go.getComponent<RectTransform>()) return *r;
    return go.addComponent<RectTransform>();
}

// Both anchors are the same point, so `size` is the element's full size and does not stretch with
// the parent.
GameObject& element(World& w, GameObject& parent, const char* name, Vec2 anchor, Vec2 position, Vec2 size) {
    GameObject& go = w.create(name, &parent.transform());
    RectTransform& r = rectOf(go);
    r.setAnchors(anchor, anchor);
    r.setAnchoredPosition(position);
    r.setSizeDelta(size);
    return go;
}

Text& label(GameObject& go, std::string text, int size, bool bold) {
    Text& t = go.addComponent<Text>();
    t.text = std::move(text);
    t.fontSize = size;
    t.alignment = TextAnchor::MiddleCenter;
    // Text takes no touches, so the label lying over the close button does not block its clicks.
    t.raycastTarget = false;
    if (bold) {
        t.font = kDefaultBoldFont;
        t.fontStyle = FontStyle::Normal;
    }
    return t;
}

// Rounds up, so 4.2 s left reads "5 s" and 0 appears only at the end. The epsilon keeps rounding
// noise just above 3.0 from reading as 4.
std::string countdownText(double remaining) {
    const int s = static_cast<int>(std::ceil(std::max(0.0, remaining) - kTimeEpsilon));
    return "Reward in " + std::to_string(s) + " s";
}

}  // namespace

void LocalAdsProvider::State::open(QueuedAd& ad) {
    // Shares ownership, so the ad stays alive while its screen is up even if the caller drops its
    // handle; busy() is true from here on.
    showing = ad.shared_from_this();
    World& w = world();
    GameObject& root = w.createIn(w.keepAliveScene(), "LocalAdScreen");
    Canvas& canvas = root.addComponent<Canvas>();
    canvas.sortingOrder = 10000;  // above every game canvas

    GameObject& backdrop = w.create("Backdrop", &root.transform());
    rectOf(backdrop).stretch();
    Image& bg = backdrop.addComponent<Image>();
    // Opaque, as a real ad is: it also swallows every touch meant for the game, and the renderer skips
    // drawing the game under it.
    bg.color = Color{0.06f, 0.07f, 0.12f, 1.f};
    // Where the video would play.
    GameObject& video = w.create("Video", &root.transform());
    RectTransform& videoRect = rectOf(video);
    // The anchors span 92 % of the width and 36 % of the height; the zero size delta adds nothing
    // to that.
    videoRect.setAnchors({0.04f, 0.36f}, {0.96f, 0.72f});
    videoRect.setSizeDelta({0, 0});
    Image& screenImage = video.addComponent<Image>();
    screenImage.color = Color{0.14f, 0.16f, 0.24f, 1};
    screenImage.raycastTarget = false;

    const bool rewardedAd = ad.format() == AdFormat::Rewarded;
    label(element(w, root, "Title", {0.5f, 0.65f}, {0, 0}, {1000, 160}), "Test Ad", 110, true);
    label(element(w, root, "Kind", {0.5f, 0.57f}, {0, 0}, {1000, 80}),
          rewardedAd ? "Rewarded video" : "Interstitial", 56, false);
    label(element(w, root, "Unit", {0.5f, 0.52f}, {0, 0}, {1000, 60}), ad.unitId(), 32, false).color =
        Color{0.7f, 0.7f, 0.75f, 1};
    Text& count = label(element(w, root, "Countdown", {0.5f, 0.42f}, {0, 0}, {1000, 90}),
                        rewardedAd ? countdownText(options.videoSeconds) : "", 64, false);

    GameObject& closeGo = element(w, root, "Close", {0.5f, 0.25f}, {0, 0}, {480, 150});
    Image& closeImage = closeGo.addComponent<Image>();
    closeImage.color = Color{0.95f, 0.78f, 0.2f, 1};
    Button& button = closeGo.addComponent<Button>();
    button.targetGraphic = &closeImage;
    GameObject& closeLabel = w.create("Label", &closeGo.transform());
    rectOf(closeLabel).stretch();
    label(closeLabel, rewardedAd ? "Skip" : "Close", 64, true).color = Color{0.1f, 0.1f, 0.1f, 1};
    // With a zero video time the button shows from the start, but closeScreen() still refuses
    // until the next tick has granted the reward.
    closeGo.setActive(!rewardedAd || options.videoSeconds <= 0);

    screen = &root;
    countdown = &count;
    close = &button;
    openedAt = clock();
    rewarded = false;
    // The provider outlives the screen; a click after the provider is gone does nothing.
    button.onClick.addListener([this] { closeScreen(); });
}

// Does nothing without an ad or before the reward, so a repeated click pushes no second Closed
// event.
void LocalAdsProvider::State::closeScreen() {
    if (!showing) return;
    if (showing->format() == AdFormat::Rewarded && !rewarded) return;  // not skippable yet
    // The local pointer keeps the ad alive for the push below, after `showing` has been cleared.
    std::shared_ptr<QueuedAd> ad = std::move(showing);
    showing.reset();
    if (GameObject* go = screen.get()) world().destroy(*go);
    screen = nullptr;
    countdown = nullptr;
    close = nullptr;
    push(ad, AdEventKind::Closed);
}

void LocalAdsProvider::State::tick() {
    if (!showing) return;
    if (!screen) {  // its world ended under it: the ad counts as closed
        std::shared_ptr<QueuedAd> ad = std::move(showing);
        showing.reset();
        push(ad, AdEventKind::Closed);
        return;
    }
    if (showing->format() != AdFormat::Rewarded || rewarded) return;
    const double now = clock();
    // If the clock reads earlier than at opening, the countdown starts over in full instead of
    // growing beyond `videoSeconds`.
    if (now < openedAt) openedAt = now;
    const double remaining = options.videoSeconds - (now - openedAt);
    if (Text* t = countdown.get()) t->setText(countdownText(remaining));
    if (remaining > kTimeEpsilon) return;
    // Must be set before the closeScreen() call below, which would otherwise return early. It also
    // stops later ticks from pushing the reward again. With `autoClose`, Rewarded is queued ahead
    // of Closed.
    rewarded = true;
    push(showing, AdEventKind::Rewarded, {}, settings.reward);
    if (Text* t = countdown.get()) t->setText("Reward earned");
    if (Button* b = close.get()) b->gameObject().setActive(true);
    if (options.autoClose) closeScreen();
}

// The default clock calls world() at each reading and keeps no reference to a particular world.
LocalAdsProvider::LocalAdsProvider(AdsSettings settings, LocalAdsOptions options, std::function<double()> clock)
    : LocalAdsProvider(std::make_shared<State>(
          std::move(settings), options,
          clock ? std::move(clock) : [] { return world().clock().unscaledTime(); })) {}

// `state` is copied to the base, not moved, because the raw pointer is read from it afterwards.
LocalAdsProvider::LocalAdsProvider(std::shared_ptr<State> state) : QueuedAdsProvider(state), state_(state.get()) {}

// The screen sits outside the provider, in the kept-alive scene, so it has to be removed here. No
// Closed event is pushed for an ad cut off this way.
LocalAdsProvider::~LocalAdsProvider() {
    if (GameObject* go = state_->screen.get()) world().destroy(*go);
}

std::unique_ptr<LocalAdsProvider> LocalAdsProvider::fromDefaultSettings() {
    const Settings s = Settings::fromFile(readOnlyDataDir() / "ads_settings.json");
    AdsSettings a = AdsSettings::fromSettings(s);
    // Only the exact value "1" counts, and it overrides the settings file; other values leave the
    // file's choice in place.
    if (const char* off = std::getenv("SKYBEAT_NO_ADS"); off && std::string(off) == "1") a.failToLoad = true;
    return std::make_unique<LocalAdsProvider>(std::move(a), LocalAdsOptions::fromSettings(s));
}

std::shared_ptr<Ad> LocalAdsProvider::showing() const { return state_->showing; }
GameObject* LocalAdsProvider::screen() const { return state_->screen.get(); }
Button* LocalAdsProvider::closeButton() const { return state_->close.get(); }

// Repeats closeScreen()'s conditions because that method returns nothing, and the caller needs to
// know whether the ad closed.
bool LocalAdsProvider::closeShowing() {
    if (!state_->showing) return false;
    if (state_->showing->format() == AdFormat::Rewarded && !state_->rewarded) return false;
    state_->closeScreen();
    return true;
}

const LocalAdsOptions& LocalAdsProvider::options() const { return state_->options; }

// ---- the process-wide provider ----

namespace {
// Built through World::ext, so repeated pumpAds() calls on one world share one registration. The
// system calls ads() each frame, so a provider installed later is picked up without registering
// again.
struct AdsPump {
    explicit AdsPump(World& w) {
        // After the UI (order 10) so a close button's click this frame is reported this frame.
        w.addSystem(Phase::BeforeUpdate, 20, "ads", [] { ads().update(); });
    }
};
}  // namespace

AdsProvider& ads() {
    return ServiceSlot<AdsProvider>::get(
        []() -> std::unique_ptr<AdsProvider> { return LocalAdsProvider::fromDefaultSettings(); });
}

std::unique_ptr<AdsProvider> installAds(std::unique_ptr<AdsProvider> provider) {
    return ServiceSlot<AdsProvider>::install(std::move(provider));
}

LocalAdsProvider* localAds() { return dynamic_cast<LocalAdsProvider*>(ServiceSlot<AdsProvider>::installed()); }

void pumpAds(World& world) { world.ext<AdsPump>(); }

}  // namespace sb
