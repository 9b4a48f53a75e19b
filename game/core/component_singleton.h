#pragma once
// Single-instance components. At creation a component of these bases claims the static instance;
// if another live object already holds it, the newcomer destroys its own whole scene object and
// skips its own creation work. The field is never cleared: after a scene change it refers to the
// destroyed object (and so reads as null) until the new scene's component claims it.
// Subclasses put their creation work in `awakeInstance()`, which runs only for the claiming one.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"

template <class T>
class ComponentSingleton : public sb::ComponentOf<T> {
public:
    static inline sb::Ref<T> instance;
    // Null when unset or when the holder was destroyed (with its scene).
    static T* Instance() { return instance.get(); }

    void awake() final {
        if (!claim()) return;
        awakeInstance();
    }

protected:
    virtual void awakeInstance() {}
    virtual bool claim() {
        T* self = static_cast<T*>(this);
        if (instance && instance.get() != self) {
            sb::world().destroy(this->gameObject());
            return false;
        }
        instance = self;
        return true;
    }
};

// The same rule; the claiming component's object (its root) then survives scene loads.
template <class T>
class ComponentService : public ComponentSingleton<T> {
protected:
    bool claim() override {
        if (!ComponentSingleton<T>::claim()) return false;
        sb::world().keepAlive(this->gameObject().transform().root().gameObject());
        return true;
    }
};
