// The short sounds the app plays (a question began, was sent, had nothing to send): WAV files played on
// the default output through PulseAudio, one after the other on their own queue, never waited for.
#pragma once

#include <QString>

namespace Sounds {

// Plays the WAV file at `path`. A file that is missing or not 16-bit PCM is skipped silently; without
// a sound server nothing plays, and that is logged once.
void play(const QString& path);

} // namespace Sounds
