/*
 * Passes the run driver's requests on to the interface and slow-motion singletons, and answers two
 * questions about the runner's characters. Each forwarder fetches the instance at call time and
 * returns straight after using it, so the warning at its end is reached only when the header was
 * absent at compile time or no instance exists now. No instance is kept between calls, so one that
 * appears later is used from the next call on.
 */
#include "game/level/run_peers.h"

#include <set>
#include <string>

#include "engine/base/log.h"
#include "game/player/control_player.h"
#include "game/economy/data_character.h"
#include "game/player/skin.h"

#if __has_include("game/ui/ui_game_play_controller.h")
#include "game/ui/ui_game_play_controller.h"
#define SB_HAVE_UI 1
#endif
#if __has_include("game/camera/slow_motion.h")
#include "game/camera/slow_motion.h"
#define SB_HAVE_SLOW_MOTION 1
#endif

namespace runpeers {
namespace {

void absent(const char* who) {
    // Lasts as long as the program and is keyed by name, so the five interface calls share a
    // single warning, while SlowMotion gets its own.
    static std::set<std::string> said;
    if (said.insert(who).second) sb::log::warning(std::string("no ") + who + " in the scene: the run driver skips its calls");
}

#ifdef SB_HAVE_UI
UIGamePlayController* ui() { return UIGamePlayController::Instance(); }

// The fill takes its argument as the interface declares it (a text pointer, an optional or a text).
template <class U>
void fill(U* u, const char* st) {
    if constexpr (requires { u->LoadPersenFill(static_cast<const char*>(nullptr)); })
        u->LoadPersenFill(st);
    else if constexpr (requires { u->LoadPersenFill(std::optional<std::string>{}); })
        u->LoadPersenFill(st ? std::optional<std::string>(st) : std::nullopt);
    else
        u->LoadPersenFill(std::string(st ? st : ""));
}
#endif

}  // namespace

void loadPersenFill(const char* st) {
#ifdef SB_HAVE_UI
    if (auto* u = ui()) return fill(u, st);
#endif
    (void)st;
    absent("UIGamePlayController");
}

void preGameOver() {
#ifdef SB_HAVE_UI
    if (auto* u = ui()) return u->PreGameOver();
#endif
    absent("UIGamePlayController");
}

void onOffFog() {
#ifdef SB_HAVE_UI
    if (auto* u = ui()) return u->OnOffFog();
#endif
    absent("UIGamePlayController");
}

void showCanvasReplay(int id, bool check) {
#ifdef SB_HAVE_UI
    if (auto* u = ui()) return u->showCanvasReplay(id, check);
#endif
    (void)id, (void)check;
    absent("UIGamePlayController");
}

void gameOver() {
#ifdef SB_HAVE_UI
    if (auto* u = ui()) return u->GameOver();
#endif
    absent("UIGamePlayController");
}

void slowNoAudio(float timeSlow, float timescale) {
#ifdef SB_HAVE_SLOW_MOTION
    if (auto* s = SlowMotion::Instance()) return s->SlowNoAudio(timeSlow, timescale);
#endif
    (void)timeSlow, (void)timescale;
    absent("SlowMotion");
}

// The leading :: picks the global function rather than this one; without a player the count is 0.
int characterCount(const ControlPlayer* player) { return player ? ::characterCount(player->dataCharacter) : 0; }

std::optional<int> targetSong(const ControlPlayer* player, int index) {
    if (!player || !player->dataCharacter) return std::nullopt;
    const auto& characters = player->dataCharacter->characters;
    // Checked while the index is still signed: with 5 characters, 0 to 4 pass, while -1 and 5 give
    // nullopt instead of reading outside the list.
    if (index < 0 || index >= static_cast<int>(characters.size())) return std::nullopt;
    return static_cast<int>(characters[static_cast<std::size_t>(index)].Target_Song);
}

}  // namespace runpeers
