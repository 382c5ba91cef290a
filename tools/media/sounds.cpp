// Sound effects: hits, blocks, menu feedback and the moves' own sounds, synthesised from noise and
// pitched envelopes. Every effect starts at full attack on its first sample (a hit must land on the
// frame it is played) and is normalised to a fixed peak per family so their levels match.
#include "synth.h"

#include <functional>
#include <utility>

namespace media {
namespace {

// Pitch-swept sine "body" of an impact: from f0 to f1 Hz with an exponential glide.
Buffer thump(double seconds, double f0, double f1, double decay) {
    Buffer b(std::size_t(samples(seconds)));
    double phase = 0.0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / SampleRate;
        phase += (f1 + (f0 - f1) * std::exp(-t / 0.03)) / SampleRate;
        b[i] = osc(0, phase) * adEnv(t, 0.0, decay);
    }
    return b;
}

// Band-passed noise burst.
Buffer burst(Rng& rng, double seconds, double centre, double q, double decay) {
    Buffer b(std::size_t(samples(seconds)));
    Svf f;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / SampleRate;
        f.run(rng.noise(), centre, q);
        b[i] = f.band * adEnv(t, 0.0, decay);
    }
    return b;
}

// Soft saturation that adds crunch to heavy impacts without clipping.
void drive(Buffer& b, float amount) {
    for (float& x : b)
        x = std::tanh(x * amount);
}

Buffer hitLight() {
    Rng rng(11);
    Buffer b = thump(0.22, 320, 110, 0.05);
    mixInto(b, burst(rng, 0.22, 2400, 0.9, 0.035), 0, 2.2f);
    drive(b, 1.6f);
    return b;
}

Buffer hitHard() {
    Rng rng(12);
    Buffer b = thump(0.5, 220, 48, 0.14);
    mixInto(b, burst(rng, 0.5, 1300, 0.8, 0.09), 0, 2.6f);
    mixInto(b, burst(rng, 0.5, 4200, 1.2, 0.03), 0, 1.2f);
    drive(b, 2.4f);
    return b;
}

Buffer block() {
    Rng rng(13);
    Buffer b(std::size_t(samples(0.3)));
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / SampleRate;
        const float ring = osc(0, 930 * t) + 0.6f * osc(0, 1397 * t) + 0.3f * osc(0, 2210 * t);
        b[i] = ring * adEnv(t, 0.0, 0.05) * 0.5f;
    }
    mixInto(b, burst(rng, 0.3, 3600, 1.5, 0.02), 0, 3.f);
    mixInto(b, thump(0.3, 260, 140, 0.04), 0, 0.8f);
    return b;
}

// A short two-note beep; notes are (frequency, seconds).
Buffer beeps(const std::vector<std::pair<double, double>>& notes, int shape, double cutoff) {
    Buffer b;
    for (auto [hz, seconds] : notes) {
        LowPass lp(cutoff);
        for (int i = 0; i < samples(seconds); ++i) {
            const double t = double(i) / SampleRate;
            const float env = float(std::min(1.0, t / 0.002) * std::exp(-t / (seconds * 0.6)));
            b.push_back(lp(osc(shape, hz * t)) * env);
        }
    }
    fadeOut(b, 0.01);
    return b;
}

// Air swept by a limb: band-passed noise whose centre rises then falls. It starts already
// audible so that the swing is heard on the frame the move plays it.
Buffer whoosh(std::uint32_t seed, double seconds, double lowHz, double highHz) {
    Rng rng(seed);
    Buffer b(std::size_t(samples(seconds)));
    Svf f;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double u = double(i) / double(b.size());
        const double centre = lowHz + (highHz - lowHz) * std::sin(Pi * std::min(1.0, u * 1.4));
        f.run(rng.noise(), centre, 1.6);
        const double env =
            (0.45 + 0.55 * std::sin(Pi * std::min(1.0, u * 2.0) / 2.0)) * std::pow(1.0 - u, 1.5);
        b[i] = f.band * float(env);
    }
    return b;
}

Buffer step() {
    Rng rng(21);
    Buffer b = thump(0.12, 160, 70, 0.03);
    mixInto(b, burst(rng, 0.12, 900, 0.7, 0.02), 0, 1.5f);
    return b;
}

Buffer jump() {
    Rng rng(22);
    Buffer b(std::size_t(samples(0.22)));
    Svf f;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / SampleRate;
        f.run(rng.noise(), 500 + 5000 * t, 1.2);
        b[i] = f.band * adEnv(t, 0.0, 0.07);
    }
    mixInto(b, thump(0.22, 120, 70, 0.04), 0, 0.7f);
    return b;
}

Buffer land() {
    Rng rng(23);
    Buffer b = thump(0.3, 140, 45, 0.08);
    mixInto(b, burst(rng, 0.3, 700, 0.6, 0.05), 0, 2.f);
    mixInto(b, burst(rng, 0.3, 3000, 1.0, 0.015), 0, 0.6f);
    drive(b, 1.5f);
    return b;
}

// The super flash: a rising detuned chord over a noise swell, ending in a boom.
Buffer super() {
    Rng rng(24);
    const double seconds = 1.1;
    Buffer b(std::size_t(samples(seconds)));
    Svf f;
    LowPass lp(3000);
    const double chord[] = {0, 7, 12, 16, 19};
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / SampleRate;
        const double rise = std::min(t / 0.7, 1.0);
        float tone = 0.f;
        for (double interval : chord) {
            const double hz = noteHz(50 + interval + 12 * rise);
            tone += osc(2, hz * t * 1.003) + osc(2, hz * t * 0.997 + 0.3);
        }
        f.run(rng.noise(), 800 + 6000 * rise, 2.0);
        const float env = float((0.5 + 0.5 * rise) * (t < 0.8 ? 1.0 : std::exp(-(t - 0.8) / 0.08)));
        b[i] = (lp(tone) * 0.12f + f.band * 0.8f) * env;
    }
    Buffer boom = thump(0.5, 160, 40, 0.15);
    mixInto(b, boom, samples(0.7), 1.4f);
    drive(b, 1.3f);
    b.resize(std::size_t(samples(1.3)), 0.f);
    fadeOut(b, 0.05);
    return b;
}

} // namespace

void makeSounds(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    // Peak levels per family: impacts loudest, menu feedback well below them.
    const std::vector<std::tuple<const char*, std::function<Buffer()>, float>> effects = {
        {"hit_light", hitLight, 0.85f},
        {"hit_hard", hitHard, 0.89f},
        {"block", block, 0.8f},
        {"error",
         [] {
             return beeps({{220, 0.09}, {165, 0.16}}, 3, 1800);
         },
         0.5f},
        {"cycle",
         [] {
             return beeps({{1320, 0.05}}, 1, 5000);
         },
         0.45f},
        {"select",
         [] {
             return beeps({{660, 0.07}, {990, 0.2}}, 1, 5000);
         },
         0.55f},
        {"whoosh_light", [] { return whoosh(31, 0.16, 1800, 5200); }, 0.55f},
        {"whoosh_medium", [] { return whoosh(32, 0.24, 1100, 3800); }, 0.62f},
        {"whoosh_heavy", [] { return whoosh(33, 0.34, 600, 2600); }, 0.7f},
        {"step", step, 0.5f},
        {"jump", jump, 0.55f},
        {"land", land, 0.7f},
        {"super", super, 0.85f},
    };
    for (const auto& [name, make, level] : effects) {
        Buffer b = make();
        normalise(b, level);
        save(b, dir / (std::string(name) + ".wav"));
    }
}

} // namespace media
