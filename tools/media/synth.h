#pragma once
// Small building blocks for the generated sounds and musics: a seeded random source, oscillators,
// filters and envelopes over mono float buffers, and writing a buffer to disk. Everything is
// deterministic so the data set is the same on every build.

#include <SFML/Audio/InputSoundFile.hpp>
#include <SFML/Audio/OutputSoundFile.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace media {

constexpr int SampleRate = 22050;
constexpr double Pi = 3.14159265358979323846;
using Buffer = std::vector<float>;

// xorshift32: a fixed sequence for a fixed seed, on every platform.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [0, 1).
    double unit() { return (next() >> 8) * (1.0 / 16777216.0); }
    // Uniform in [-1, 1).
    float noise() { return float(unit() * 2.0 - 1.0); }
    int below(int n) { return int(next() % std::uint32_t(n)); }

private:
    std::uint32_t state;
};

inline int samples(double seconds) {
    return int(std::lround(seconds * SampleRate));
}

// Frequency of a MIDI note number.
inline double noteHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Band-limited enough for 22 kHz: naive shapes softened by a gentle low-pass where they are used.
inline float osc(int shape, double phase) {
    const double p = phase - std::floor(phase);
    switch (shape) {
    case 0:
        return float(std::sin(2.0 * Pi * p)); // sine
    case 1:
        return float(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p); // triangle
    case 2:
        return float(2.0 * p - 1.0); // saw
    default:
        return p < 0.5 ? 0.8f : -0.8f; // square
    }
}

// One-pole low-pass; cutoff in Hz.
class LowPass {
public:
    explicit LowPass(double cutoff = 1000.0) { setCutoff(cutoff); }
    void setCutoff(double cutoff) { a = float(1.0 - std::exp(-2.0 * Pi * cutoff / SampleRate)); }
    float operator()(float x) { return y += a * (x - y); }

private:
    float a = 0.f;
    float y = 0.f;
};

// State-variable filter: low, band and high outputs of one resonant stage.
class Svf {
public:
    float low = 0.f, band = 0.f, high = 0.f;
    void run(float x, double cutoff, double q) {
        const float f = float(2.0 * std::sin(Pi * std::min(cutoff, SampleRate / 6.0) / SampleRate));
        low += f * band;
        high = x - low - float(1.0 / q) * band;
        band += f * high;
    }
};

// Attack-decay envelope value at t seconds (attack 0 starts at full level).
inline float adEnv(double t, double attack, double decay) {
    if (t < 0.0) return 0.f;
    if (t < attack) return float(t / attack);
    return float(std::exp(-(t - attack) / decay));
}

inline void mixInto(Buffer& dst, const Buffer& src, int offset, float gain) {
    if (dst.size() < src.size() + std::size_t(offset)) dst.resize(src.size() + std::size_t(offset), 0.f);
    for (std::size_t i = 0; i < src.size(); ++i)
        dst[i + std::size_t(offset)] += src[i] * gain;
}

inline float peak(const Buffer& b) {
    float p = 0.f;
    for (float x : b)
        p = std::max(p, std::fabs(x));
    return p;
}

// Scales the buffer so that its peak sits at `target` (linear, below 1 so nothing clips).
inline void normalise(Buffer& b, float target) {
    const float p = peak(b);
    if (p <= 0.f) return;
    for (float& x : b)
        x *= target / p;
}

// Short fade at the end so a cut tail does not click.
inline void fadeOut(Buffer& b, double seconds) {
    const int n = std::min<int>(samples(seconds), int(b.size()));
    for (int i = 0; i < n; ++i)
        b[b.size() - 1 - std::size_t(i)] *= float(i) / float(n);
}

inline void writeFile(const Buffer& b, const std::filesystem::path& file, float gain) {
    std::vector<sf::Int16> pcm(b.size());
    for (std::size_t i = 0; i < b.size(); ++i)
        pcm[i] = sf::Int16(std::lround(std::clamp(b[i] * gain, -1.f, 1.f) * 32767.f));
    // Written straight to the encoder: no audio device is needed at build time.
    sf::OutputSoundFile out;
    if (!out.openFromFile(file.string(), SampleRate, 1))
        throw std::runtime_error("cannot write " + file.string());
    out.write(pcm.data(), pcm.size());
}

// Peak of a written file as it decodes, which for a lossy format can exceed the input's peak.
inline float decodedPeak(const std::filesystem::path& file) {
    sf::InputSoundFile in;
    if (!in.openFromFile(file.string())) throw std::runtime_error("cannot read back " + file.string());
    std::vector<sf::Int16> chunk(65536);
    int p = 0;
    while (sf::Uint64 n = in.read(chunk.data(), chunk.size()))
        for (sf::Uint64 i = 0; i < n; ++i)
            p = std::max(p, std::abs(int(chunk[i])));
    return float(p) / 32768.f;
}

// Writes the buffer; a lossy file is re-encoded quieter until its decoded peak stays below `ceiling`.
inline void save(const Buffer& b, const std::filesystem::path& file, float ceiling = 0.95f) {
    float gain = 1.f;
    writeFile(b, file, gain);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const float p = decodedPeak(file);
        if (p < ceiling) return;
        gain *= 0.92f * ceiling / p;
        writeFile(b, file, gain);
    }
    throw std::runtime_error("cannot keep " + file.string() + " from clipping");
}

} // namespace media
