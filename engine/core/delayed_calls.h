#pragma once
// Delayed calls by operation name (`Component::invoke`): per world, run once per frame after every
// update() and before the systems of Phase::AfterUpdate, on a snapshot, so a call queued now waits for
// the next frame. A call is due when the scaled time reaches its time (within kTimeEpsilon); it is
// dropped when its component is destroyed. Deactivating the object does not cancel it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class Clock;
class Component;
struct Lifetime;

class DelayedCalls {
public:
    explicit DelayedCalls(const Clock& clock) : clock_(clock) {}

    void invoke(Component& owner, std::string operation, double delaySeconds);
    void cancel(const Component& owner, std::string_view operation);  // empty: all of owner
    bool pending(const Component& owner, std::string_view operation) const;
    void tick();

private:
    struct Call {
        Component* owner;
        std::shared_ptr<Lifetime> ownerLife;
        std::string operation;
        double due;
    };
    const Clock& clock_;
    std::vector<Call> calls_;
};

}  // namespace sb
