#pragma once

#include <string>

namespace qv::plat {

// Where the program's sounds go. The device in force plays nothing: no audio output exists yet
// (an ALSA device is to come), so the null device stands in; tests install a recorder.
class SoundDevice {
public:
    SoundDevice() = default;
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;
    virtual ~SoundDevice() = default;
    // Plays a wave file; with `async` the call returns at once.
    virtual void playFile(const std::string& path, bool async) = 0;
    // The system's default beep.
    virtual void beep() = 0;
};

class NullSoundDevice final : public SoundDevice {
public:
    void playFile(const std::string& /*path*/, bool /*async*/) override {}
    void beep() override {}
};

// The device in force for the process (the null device unless another is installed).
SoundDevice& soundDevice();
void setSoundDevice(SoundDevice* device); // nullptr restores the null device; not owned

} // namespace qv::plat
