#pragma once
// Registers every engine component type and asset loader. Idempotent; call once at start-up.
namespace sb {
void registerEngineComponents();
}
