// SdlAudio: the window build's audio backend, over SDL2_mixer. Every one-shot gets a mixer channel
// of its own, so clips overlap and a new sound never cuts off an earlier one; the volume of a play
// is set on its channel before it starts.
//
// One per process: SDL_mixer keeps a single device and one set of channels.
//
// Without an audio device Open() logs and returns false; the backend then stays silent (plays are
// dropped) and the game goes on. Clips are decoded once, on Preload or their first play, and kept
// by name; a clip without a file, or one that does not decode, is logged once and then plays
// nothing. Once a clip is loaded, playing it allocates nothing.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/IAudioBackend.h"

struct Mix_Chunk;

namespace swerve {

class SdlAudio final : public IAudioBackend {
public:
    struct Settings {
        int frequency = 44100;    // Hz; the device may give another rate, clips are converted to it
        int bufferFrames = 1024;  // per callback: about 23 ms of latency at 44.1 kHz
        // Channels mixed at once. A rally overlaps a few hits, an out whoosh and a signal; when
        // all are busy the count doubles, up to MAX_CHANNELS, and past that the oldest sound gives
        // way.
        int channels = 16;
    };
    static constexpr int MAX_CHANNELS = 64;

    // resourceRoot: the folder holding Sounds/ (Resources::Root()).
    explicit SdlAudio(std::filesystem::path resourceRoot);
    SdlAudio(std::filesystem::path resourceRoot, Settings settings);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Starts SDL's audio subsystem and opens the default device. False, logged, when there is no
    // usable device (the game then runs silent). Clips preloaded before it are decoded here.
    bool Open();
    // Stops every sound, frees the decoded clips and closes the device. Clips stay known by name
    // and decode again on the next Open. Safe when not open.
    void Close();
    bool isOpen() const { return open_; }
    // Channels allocated now (Settings::channels after Open, more after a burst); 0 when closed.
    int channelCount() const { return channels_; }

    void PlayOneShot(ObjectHandle source, float volume, const AudioClip& clip) override;
    // A loop has a channel of its own, which a burst of one-shots never takes.
    void PlayLoop(ObjectHandle source, float volume, const AudioClip& clip) override;
    void StopLoop(ObjectHandle source) override;
    // False when the clip has no file or its file does not decode (logged the first time). While
    // the device is closed it only finds the file; decoding waits for Open.
    bool Preload(const AudioClip& clip) override;

private:
    struct Entry {
        std::filesystem::path file;  // empty: no file
        Mix_Chunk* chunk = nullptr;  // decoded for the open device
        bool failed = false;         // no file, or it did not decode: logged, never retried
    };

    Entry& Find(const AudioClip& clip);
    void Decode(const std::string& name, Entry& entry);
    int FreeChannel();
    // What a play of clip at volume needs: the decoded sound, the mixer's volume and a free
    // channel. False when nothing should play (closed, undecodable, silent, or no channel).
    struct Start {
        Mix_Chunk* chunk = nullptr;
        int volume = 0;
        int channel = -1;
    };
    bool PrepareStart(const AudioClip& clip, float volume, Start& start);
    bool IsLoopChannel(int channel) const;

    std::filesystem::path root_;
    Settings settings_;
    std::unordered_map<std::string, Entry> clips_;
    bool open_ = false;
    int channels_ = 0;
    struct Loop {
        ObjectHandle source;
        int channel = -1;
    };
    std::vector<Loop> loops_;
};

}  // namespace swerve
