#pragma once
#include <QByteArray>

// A 16-bit PCM WAV file of a sine tone at `hz`, the same in every channel,
// `amplitude` of full scale.
QByteArray toneWav(double seconds, double hz, int rate = 44100, int channels = 1, double amplitude = 0.5);
