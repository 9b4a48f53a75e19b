#pragma once
// What the local and scripted ad providers share: ads that load on a clock, the queue of their
// events, and the delivery in update(). Only the providers' sources include this; their users see
// QueuedAdsProvider in ads.h.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/services/ads.h"

namespace sb {

enum class AdEventKind { Loaded, FailedToLoad, Opening, FailedToShow, Closed, Rewarded, Leaving };

class QueuedAd;

// A provider's state, shared with its ads. The ads hold it weakly, so an ad that outlives its provider
// does nothing. A provider derives from it to keep the full-screen ad it shows.
class AdQueue {
public:
    AdQueue(AdsSettings settings, std::function<double()> clock);
    virtual ~AdQueue();

    // Delivered in a later update(), in the order pushed.
    void push(const std::shared_ptr<QueuedAd>& ad, AdEventKind kind, std::string message = {}, AdReward reward = {});
    // Every ad created and not yet released (released ones are dropped in update()).
    const std::vector<std::weak_ptr<QueuedAd>>& ads() const { return ads_; }

    // A full-screen ad is on screen, so another may not open.
    virtual bool busy() const = 0;
    // `ad` was loaded and opens now; its onOpening is already queued after this returns.
    virtual void open(QueuedAd& ad) = 0;
    // Per frame, after finished loads are queued and before any event is delivered.
    virtual void tick() {}

    AdsSettings settings;
    std::function<double()> clock;  // seconds

private:
    friend class QueuedAdsProvider;
    struct Pending {
        std::weak_ptr<QueuedAd> ad;
        AdEventKind kind;
        std::string message;
        AdReward reward;
    };
    std::vector<std::weak_ptr<QueuedAd>> ads_;
    std::deque<Pending> pending_;
    std::vector<std::function<void()>> initDone_;
};

class QueuedAd final : public Ad, public std::enable_shared_from_this<QueuedAd> {
public:
    QueuedAd(std::weak_ptr<AdQueue> queue, AdFormat format, std::string unit);

    AdFormat format() const override { return format_; }
    const std::string& unitId() const override { return unit_; }
    void load() override;
    bool isLoaded() const override { return loaded_; }
    void show() override;
    void hide() override { visible_ = false; }

    bool visible() const { return visible_; }
    // Queues the end of a load whose time has come.
    void tick(AdQueue& queue);
    void deliver(AdEventKind kind, const std::string& message, const AdReward& reward);

private:
    std::weak_ptr<AdQueue> queue_;
    AdFormat format_;
    std::string unit_;
    bool loading_ = false;
    bool loaded_ = false;
    bool failing_ = false;
    bool visible_ = false;
    double loadStart_ = 0.0;
};

}  // namespace sb
