/*
 * Keeps a plain pointer, read and set without a lock; null selects the silent device.
 */
#include "platform/sys/Sound.h"

namespace qv::plat {

namespace {
NullSoundDevice nullDevice;
SoundDevice* current = nullptr;
} // namespace

SoundDevice& soundDevice() {
    return current ? *current : nullDevice;
}

void setSoundDevice(SoundDevice* device) {
    current = device;
}

} // namespace qv::plat
