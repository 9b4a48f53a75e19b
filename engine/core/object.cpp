/*
 * Gives every object, copies included, its own lifetime flag and a number counted up from 1.
 */
#include "engine/core/object.h"

#include <atomic>

namespace sb {
namespace {
std::atomic<std::uint64_t> nextId{1};
}

Object::Object() : life_(std::make_shared<Lifetime>()), id_(nextId++) {}
Object::Object(const Object&) : Object() {}
Object::~Object() { life_->alive = false; }

}  // namespace sb
