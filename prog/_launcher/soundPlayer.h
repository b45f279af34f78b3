// The launcher's sounds: WAV files of its data sent to waveOut, one open device per file, played once or looped.
// Every device call runs on the player's own thread, which also takes the devices' notices, so nothing is called
// from inside a device callback. The entries below are called on the UI thread and return when the step is done.
#pragma once

namespace launcher {

// Plays the data's file (a canonical 44-byte-header WAV) once or in a loop; a sound already known keeps the loop
// flag of its first play.
void playSound(const char* fileName, bool loop);
// Stops the sound at once and forgets it; a later play opens a new device.
void stopSound(const char* fileName);
// Minimising pauses the looping sounds; restoring resumes them.
void pauseAllSounds();
void resumeAllSounds();
// At exit: stops and forgets every sound and ends the player's thread.
void closeAllSounds();
// For tests: how many sounds are known, and how many times a sound's device has finished its buffer.
int soundCount();
int soundRounds(const char* fileName);
// For tests: the player's thread, 0 when none runs.
unsigned long soundThreadId();

} // namespace launcher
