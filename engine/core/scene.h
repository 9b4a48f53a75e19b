#pragma once
// Scenes: numbered like a build list. A scene owns its root objects. Loading a scene (at once or in the
// background) replaces the loaded scene; objects marked keep-alive live in a separate scene that is
// never unloaded. A scene is filled by a builder (the asset loader registers one per scene file).
//
// Load at once: happens at the start of the next frame (the current frame finishes first).
// Background load: the builder runs on the main thread in steps over frames; `progress` rises to 0.9 and
// waits there while `allowSceneActivation` is false; activation then swaps scenes and progress reads 1.
// Objects made while a scene is being built are woken (awake/onEnable) when the build completes, in
// creation order, then started before their first update.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sb {

class GameObject;

class Scene {
public:
    Scene(int index, std::string name) : index_(index), name_(std::move(name)) {}
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    int index() const { return index_; }
    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    bool awake() const { return awake_; }

private:
    friend class World;
    friend class Transform;
    friend class GameObject;
    int index_;
    std::string name_;
    std::vector<std::unique_ptr<GameObject>> roots_;
    bool awake_ = false;  // false while it is being built in the background
};

// A builder adds objects to the world while its scene is the build target. A builder may be split into
// steps for background loading: return false to be called again next frame, true when done.
using SceneBuilder = std::function<bool(Scene&)>;

class AsyncLoad {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowSceneActivation = true;

private:
    friend class World;
    float progress_ = 0.f;
    bool done_ = false;
    int steps_ = 0;
};

}  // namespace sb
