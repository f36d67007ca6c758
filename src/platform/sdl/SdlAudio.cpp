#include "platform/sdl/SdlAudio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/sdl/KeepDriversMapped.h"
#include "platform/sdl/SdlLibraryLog.h"

namespace swerve {

SdlAudio::SdlAudio(std::filesystem::path resourceRoot) : SdlAudio(std::move(resourceRoot), Settings{}) {}

SdlAudio::SdlAudio(std::filesystem::path resourceRoot, Settings settings)
    : root_(std::move(resourceRoot)), settings_(settings) {
    assert(settings_.frequency > 0 && settings_.bufferFrames > 0);
    assert(settings_.channels > 0 && settings_.channels <= MAX_CHANNELS);
}

SdlAudio::~SdlAudio() {
    // The game may still point at this backend; sounds sent after this would reach freed memory.
    if (IAudioBackend::Active() == this) Engine::Current().Provide<IAudioBackend>(nullptr);
    Close();
}

bool SdlAudio::Open() {
    if (open_) return true;
    FoldLibraryLogs();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Line(LogLevel::Warning, "SdlAudio: no audio (", SDL_GetError(), "); the game runs silent");
        return false;
    }
    // Mono clips go out on both speakers; SDL_mixer converts every clip to this format at decode.
    const int opened = Mix_OpenAudio(settings_.frequency, MIX_DEFAULT_FORMAT, 2, settings_.bufferFrames);
    KeepDriversMapped();
    if (opened != 0) {
        Log::Line(LogLevel::Warning, "SdlAudio: no audio device (", Mix_GetError(), "); the game runs silent");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    channels_ = Mix_AllocateChannels(settings_.channels);
    open_ = true;
    for (auto& [name, entry] : clips_) {
        if (!entry.failed) Decode(name, entry);
    }
    return true;
}

void SdlAudio::Close() {
    if (!open_) return;
    // Channels still point at the chunks: stop them before the chunks go.
    Mix_HaltChannel(-1);
    loops_.clear();
    for (auto& [name, entry] : clips_) {
        if (entry.chunk) Mix_FreeChunk(entry.chunk);
        entry.chunk = nullptr;
    }
    Mix_AllocateChannels(0);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
    channels_ = 0;
}

SdlAudio::Entry& SdlAudio::Find(const AudioClip& clip) {
    // Lookup by the clip's own string: no key is built, so a known clip costs no allocation.
    auto it = clips_.find(clip.name());
    if (it != clips_.end()) return it->second;
    Entry& entry = clips_[clip.name()];
    if (auto file = clip.FindFile(root_)) {
        entry.file = std::move(*file);
    } else {
        entry.failed = true;
        Log::Line(LogLevel::Warning, "SdlAudio: sound \"", clip.name(), "\" has no file ", AudioClip::FOLDER, "/",
                  clip.name(), ".wav or .ogg under ", root_.string());
    }
    return entry;
}

void SdlAudio::Decode(const std::string& name, Entry& entry) {
    if (entry.chunk || entry.failed || !open_) return;
    entry.chunk = Mix_LoadWAV(entry.file.c_str());
    if (!entry.chunk) {
        entry.failed = true;
        Log::Line(LogLevel::Warning, "SdlAudio: sound \"", name, "\" does not decode (", Mix_GetError(),
                  "): ", entry.file.string());
    }
}

bool SdlAudio::Preload(const AudioClip& clip) {
    if (!clip) return false;
    Entry& entry = Find(clip);
    Decode(clip.name(), entry);
    return !entry.failed;
}

int SdlAudio::FreeChannel() {
    int channel = Mix_GroupAvailable(-1);
    if (channel >= 0) return channel;
    if (channels_ < MAX_CHANNELS) {
        const int before = channels_;
        channels_ = Mix_AllocateChannels(std::min(channels_ * 2, MAX_CHANNELS));
        if (channels_ > before) return before;
    }
    // Every channel is busy even at the limit: the oldest sound is the least missed, unless it
    // is a loop, which then keeps playing and the newest one-shot gives way instead.
    const int oldest = Mix_GroupOldest(-1);
    return IsLoopChannel(oldest) ? Mix_GroupNewer(-1) : oldest;
}

bool SdlAudio::IsLoopChannel(int channel) const {
    for (const Loop& loop : loops_) {
        if (loop.channel == channel) return true;
    }
    return false;
}

void SdlAudio::PlayLoop(ObjectHandle source, float volume, const AudioClip& clip) {
    StopLoop(source);
    Start start;
    // A loop never takes over another loop's channel (the volume is not even touched there).
    if (!PrepareStart(clip, volume, start) || IsLoopChannel(start.channel)) return;
    Mix_Volume(start.channel, start.volume);
    if (Mix_PlayChannel(start.channel, start.chunk, -1) < 0) return;
    loops_.push_back({source, start.channel});
}

void SdlAudio::StopLoop(ObjectHandle source) {
    for (auto it = loops_.begin(); it != loops_.end();) {
        if (it->source == source) {
            if (open_) Mix_HaltChannel(it->channel);
            it = loops_.erase(it);
        } else {
            ++it;
        }
    }
}

void SdlAudio::PlayOneShot(ObjectHandle, float volume, const AudioClip& clip) {
    // The source only groups sounds in the interface; here each play has its own channel, and the
    // source's volume is already in `volume`.
    Start start;
    if (!PrepareStart(clip, volume, start)) return;
    // Set before the play, so the mixer never runs the start of the sound at the channel's old
    // volume. A failed play is not logged: a device that fails every play would log every hit.
    Mix_Volume(start.channel, start.volume);
    Mix_PlayChannel(start.channel, start.chunk, 0);
}

bool SdlAudio::PrepareStart(const AudioClip& clip, float volume, Start& start) {
    if (!open_ || !clip) return false;
    Entry& entry = Find(clip);
    Decode(clip.name(), entry);
    if (!entry.chunk) return false;
    // Written so that NaN counts as silent.
    const float level = volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;
    start.volume = int(std::lround(level * float(MIX_MAX_VOLUME)));
    if (start.volume == 0) return false;
    start.chunk = entry.chunk;
    start.channel = FreeChannel();
    return start.channel >= 0;
}

}  // namespace swerve
