#pragma once
// Object identity and weak references.
// Every engine object (game object, component) shares a lifetime flag with the references made to it.
// A `Ref<T>` to a destroyed object reads as null:
// "an object destroyed with its scene counts as not set". Dereferencing a null Ref throws
// `NullReference`; the world catches it around every hook, logs it and carries on with the next one.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace sb {

struct Lifetime {
    bool alive = true;
};

class NullReference : public std::runtime_error {
public:
    explicit NullReference(const std::string& what) : std::runtime_error(what) {}
};

class Object {
public:
    Object();
    Object(const Object&);
    Object& operator=(const Object&) { return *this; }  // identity is never copied
    virtual ~Object();

    bool alive() const { return life_->alive; }
    const std::shared_ptr<Lifetime>& lifetime() const { return life_; }
    std::uint64_t instanceId() const { return id_; }

protected:
    void markDead() { life_->alive = false; }

private:
    std::shared_ptr<Lifetime> life_;
    std::uint64_t id_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p), life_(p ? p->lifetime() : nullptr) {}
    Ref(T& p) : Ref(&p) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& o) : ptr_(o.raw()), life_(o.rawLife()) {}

    T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
    T* operator->() const {
        T* p = get();
        if (!p) throw NullReference("null or destroyed reference");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }

    // Without the liveness check: for engine bookkeeping (remapping copies, identity).
    T* raw() const { return ptr_; }
    const std::shared_ptr<Lifetime>& rawLife() const { return life_; }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<Lifetime> life_;
};

}  // namespace sb
