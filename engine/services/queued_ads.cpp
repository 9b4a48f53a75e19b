/*
 * Simulates an ad network inside the process: loads finish after a set delay, and results reach
 * the game through a shared queue instead of direct calls. The provider registers each ad it
 * creates with the queue; load() and show() only change state or queue an event. Each update()
 * advances the loads, then the queue, and last runs the callbacks. The queue refers to ads weakly,
 * so one its owner has dropped gets neither ticks nor pending events.
 */
#include "engine/services/queued_ads.h"

#include <algorithm>

#include "engine/time/clock.h"

namespace sb {

AdQueue::AdQueue(AdsSettings s, std::function<double()> c) : settings(std::move(s)), clock(std::move(c)) {}

AdQueue::~AdQueue() = default;

void AdQueue::push(const std::shared_ptr<QueuedAd>& ad, AdEventKind kind, std::string message, AdReward reward) {
    pending_.push_back({ad, kind, std::move(message), std::move(reward)});
}

QueuedAd::QueuedAd(std::weak_ptr<AdQueue> queue, AdFormat format, std::string unit)
    : queue_(std::move(queue)), format_(format), unit_(std::move(unit)) {}

// The outcome is fixed here but reported by tick() after the delay. Calling again during a load
// restarts the wait, and a loaded ad stops being ready.
void QueuedAd::load() {
    auto queue = queue_.lock();
    if (!queue) return;
    loaded_ = false;
    loading_ = true;
    loadStart_ = queue->clock();
    failing_ = queue->settings.failToLoad;
}

void QueuedAd::show() {
    auto queue = queue_.lock();
    if (!queue) return;
    if (format_ == AdFormat::Banner) {
        visible_ = true;  // a banner shows its space at once and fills it when loaded
        return;
    }
    if (!loaded_) {
        queue->push(shared_from_this(), AdEventKind::FailedToShow, "Ad is not ready");
        return;
    }
    if (queue->busy()) {
        queue->push(shared_from_this(), AdEventKind::FailedToShow, "Another ad is showing");
        return;
    }
    // One load pays for one show. Clearing this only after both checks keeps an ad refused as busy
    // ready for a later try.
    loaded_ = false;
    queue->open(*this);
    queue->push(shared_from_this(), AdEventKind::Opening);
}

void QueuedAd::tick(AdQueue& queue) {
    if (!loading_) return;
    const double now = queue.clock();
    // Without this the elapsed time would be negative: a load begun at 100 with the clock back at
    // 0 would wait past 100 again.
    if (now < loadStart_) loadStart_ = now;  // a new world restarted the clock
    // The epsilon absorbs rounding in the clock, so a 2 second load begun at 10 is not held a
    // frame longer by a reading just under 12.
    if (now - loadStart_ + kTimeEpsilon < queue.settings.loadSeconds) return;
    loading_ = false;
    if (failing_) {
        queue.push(shared_from_this(), AdEventKind::FailedToLoad, queue.settings.failMessage);
    } else {
        loaded_ = true;
        queue.push(shared_from_this(), AdEventKind::Loaded);
    }
}

void QueuedAd::deliver(AdEventKind kind, const std::string& message, const AdReward& reward) {
    AdEvents e = events;  // a callback may replace the events while it runs
    switch (kind) {
        case AdEventKind::Loaded: if (e.onLoaded) e.onLoaded(); break;
        case AdEventKind::FailedToLoad: if (e.onFailedToLoad) e.onFailedToLoad(message); break;
        case AdEventKind::Opening: if (e.onOpening) e.onOpening(); break;
        case AdEventKind::FailedToShow: if (e.onFailedToShow) e.onFailedToShow(message); break;
        case AdEventKind::Closed: if (e.onClosed) e.onClosed(); break;
        case AdEventKind::Rewarded: if (e.onRewarded) e.onRewarded(reward); break;
        case AdEventKind::Leaving: if (e.onLeavingApplication) e.onLeavingApplication(); break;
    }
}

QueuedAdsProvider::QueuedAdsProvider(std::shared_ptr<AdQueue> queue) : queue_(std::move(queue)) {}

QueuedAdsProvider::~QueuedAdsProvider() = default;

void QueuedAdsProvider::initialize(const std::string& appId, std::function<void()> onDone) {
    appId_ = appId;
    // Queued even though there is nothing to wait for, so the caller never sees onDone run inside
    // initialize().
    if (onDone) queue_->initDone_.push_back(std::move(onDone));
}

std::shared_ptr<Ad> QueuedAdsProvider::create(AdFormat format, const std::string& unitId) {
    auto ad = std::make_shared<QueuedAd>(queue_, format, unitId);
    queue_->ads_.push_back(ad);
    return ad;
}

std::shared_ptr<Ad> QueuedAdsProvider::createBanner(const std::string& unitId, BannerPosition) {
    return create(AdFormat::Banner, unitId);
}
std::shared_ptr<Ad> QueuedAdsProvider::createInterstitial(const std::string& unitId) {
    return create(AdFormat::Interstitial, unitId);
}
std::shared_ptr<Ad> QueuedAdsProvider::createRewarded(const std::string& unitId) {
    return create(AdFormat::Rewarded, unitId);
}

void QueuedAdsProvider::update() {
    AdQueue& q = *queue_;
    auto& ads = q.ads_;
    ads.erase(std::remove_if(ads.begin(), ads.end(), [](const auto& w) { return w.expired(); }), ads.end());
    for (const auto& weak : std::vector(ads))
        if (auto ad = weak.lock()) ad->tick(q);
    q.tick();

    // Taken out before running, so a callback that calls initialize() again adds to the next
    // update's list, not the one being walked.
    auto done = std::move(q.initDone_);
    q.initDone_.clear();
    for (auto& f : done) f();

    // Events queued by the callbacks below wait for the next frame, as they would from a real network.
    std::deque<AdQueue::Pending> batch;
    batch.swap(q.pending_);
    // The locked pointer keeps the ad alive through deliver(), even if its callback releases the
    // last other owner.
    for (const auto& p : batch)
        if (auto ad = p.ad.lock()) ad->deliver(p.kind, p.message, p.reward);
}

// Applies to loads started afterwards; one under way keeps its outcome.
void QueuedAdsProvider::setFailToLoad(bool fail) { queue_->settings.failToLoad = fail; }

const AdsSettings& QueuedAdsProvider::settings() const { return queue_->settings; }

}  // namespace sb
