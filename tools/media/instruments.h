#pragma once
// The voices of the music sequencer: each renders one note (or one drum hit) into a fresh buffer
// that the sequencer mixes at the note's start. Kept separate from the song-writing logic so that
// a song only chooses notes and timbres.
#include "synth.h"

namespace media {

struct Timbre {
    int shape = 2;         // oscillator shape, see osc()
    double detune = 0.004; // second oscillator ratio offset, for width
    double cutoff = 2500;  // filter cutoff in Hz
    double attack = 0.005; // seconds
    double decay = 0.4;    // seconds to fall from peak towards sustain
    double sustain = 0.6;  // level held while the note lasts
    double release = 0.08; // seconds after the note ends
    double vibrato = 0.0;  // depth in semitones, after a short delay
    double drive = 0.0;    // 0 clean, larger adds distortion (power chords)
};

// A pitched note of `seconds`, possibly a chord (several MIDI notes sounding together).
inline Buffer renderNote(const Timbre& tb, const std::vector<double>& notes, double seconds, float velocity) {
    const double total = seconds + tb.release;
    Buffer b(std::size_t(samples(total)));
    Svf f;
    std::vector<double> phase(notes.size() * 2, 0.0);
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / SampleRate;
        double env = t < tb.attack ? t / tb.attack
                                   : tb.sustain + (1.0 - tb.sustain) * std::exp(-(t - tb.attack) / tb.decay);
        if (t > seconds) env *= std::exp(-(t - seconds) / (tb.release / 4.0));
        const double vib = t > 0.18 ? tb.vibrato * std::sin(2 * Pi * 5.5 * t) : 0.0;
        float x = 0.f;
        for (std::size_t n = 0; n < notes.size(); ++n) {
            const double hz = noteHz(notes[n] + vib);
            phase[2 * n] += hz / SampleRate;
            phase[2 * n + 1] += hz * (1.0 + tb.detune) / SampleRate;
            x += osc(tb.shape, phase[2 * n]) + 0.6f * osc(tb.shape, phase[2 * n + 1] + 0.25);
        }
        x /= float(notes.size());
        if (tb.drive > 0.0) x = std::tanh(x * float(tb.drive));
        f.run(x, tb.cutoff * (0.6 + 0.4 * env), 0.9);
        b[i] = f.low * float(env) * velocity;
    }
    // The tail is cut where the envelope is small but not zero: fade it so it does not click.
    fadeOut(b, 0.01);
    return b;
}

// The drum kit, rendered once per song and mixed by the sequencer.
struct DrumKit {
    Buffer kick, snare, hat, openHat, crash, tom;

    explicit DrumKit(std::uint32_t seed, double punch) {
        Rng rng(seed);
        kick.resize(std::size_t(samples(0.35)));
        double ph = 0.0;
        for (std::size_t i = 0; i < kick.size(); ++i) {
            const double t = double(i) / SampleRate;
            ph += (48 + 110 * std::exp(-t / 0.025)) / SampleRate;
            kick[i] = float(std::tanh(osc(0, ph) * adEnv(t, 0.0, 0.13) * (1.0 + punch)));
        }
        snare = noiseHit(rng, 0.25, 4500, 0.09, 1.0);
        for (std::size_t i = 0; i < snare.size(); ++i) {
            const double t = double(i) / SampleRate;
            snare[i] += 0.7f * osc(0, 185 * t) * adEnv(t, 0.0, 0.05);
        }
        hat = noiseHit(rng, 0.08, 9000, 0.018, 3.0);
        openHat = noiseHit(rng, 0.3, 8500, 0.11, 3.0);
        crash = noiseHit(rng, 1.6, 6500, 0.6, 2.0);
        tom.resize(std::size_t(samples(0.3)));
        ph = 0.0;
        for (std::size_t i = 0; i < tom.size(); ++i) {
            const double t = double(i) / SampleRate;
            ph += (95 + 60 * std::exp(-t / 0.05)) / SampleRate;
            tom[i] = osc(0, ph) * adEnv(t, 0.0, 0.12);
        }
        for (Buffer* b : {&kick, &snare, &hat, &openHat, &crash, &tom})
            fadeOut(*b, 0.02);
    }

private:
    static Buffer noiseHit(Rng& rng, double seconds, double cutoff, double decay, double q) {
        Buffer b(std::size_t(samples(seconds)));
        Svf f;
        for (std::size_t i = 0; i < b.size(); ++i) {
            const double t = double(i) / SampleRate;
            f.run(rng.noise(), cutoff, q);
            b[i] = (f.high * 0.7f + f.band * 0.5f) * adEnv(t, 0.0, decay);
        }
        return b;
    }
};

} // namespace media
