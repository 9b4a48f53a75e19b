/*
 * Keeps silent voices as plain records in a map keyed by id; nothing here moves a playhead, so
 * startedAt changes only on play or seek. Pause, resume, seek and setParams look the id up and do
 * nothing for one that is 0, stopped or unknown.
 */
#include "engine/audio/audio_backend.h"

#include "engine/audio/audio_clip.h"

namespace sb {

VoiceId VirtualAudioBackend::play(const std::shared_ptr<const AudioClip>& clip, double fromSeconds,
                                  const VoiceParams& params) {
    if (!clip) return 0;
    VoiceId id = next_++;
    // Skips 0 when the 32-bit counter wraps, since 0 means no voice.
    if (next_ == 0) next_ = 1;
    voices_[id] = Voice{clip, fromSeconds, params, false};
    return id;
}

void VirtualAudioBackend::pause(VoiceId voice) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.paused = true;
}

void VirtualAudioBackend::resume(VoiceId voice) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.paused = false;
}

void VirtualAudioBackend::seek(VoiceId voice, double seconds) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.startedAt = seconds;
}

void VirtualAudioBackend::setParams(VoiceId voice, const VoiceParams& params) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.params = params;
}

const VirtualAudioBackend::Voice* VirtualAudioBackend::voice(VoiceId id) const {
    auto it = voices_.find(id);
    return it == voices_.end() ? nullptr : &it->second;
}

}  // namespace sb
