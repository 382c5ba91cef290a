// The music tracks: a small sequencer that writes each song from a handful of choices (tempo, key,
// scale, chord progressions, drum patterns, timbres) and a seeded melody generator. Songs are built
// from sections (intro, verse, chorus, break, outro) repeated until the piece passes 90 seconds.
#include "instruments.h"

#include <array>
#include <string>

namespace media {
namespace {

// Steps is the unit of all timing below: a bar is Steps sixteenths, a motif spans 2 * Steps, and
// playDrums reads every Groove row at indices 0 to Steps - 1, so each row string needs at least
// that many characters.
constexpr int Steps = 16; // sixteenth notes per bar

// One drum pattern: a row of 16 steps per voice, 'x' loud, 'o' soft, '.' silent.
struct Groove {
    const char* kick;
    const char* snare;
    const char* hat;
    const char* openHat;
};

// Holds every choice for one song. The Sequencer keeps it by reference for the whole render, so
// the Song must outlive its Sequencer.
struct Song {
    const char* name;
    std::uint32_t seed;
    double bpm;
    int root;                     // MIDI note of the tonic, bass octave
    std::array<int, 7> scale;     // semitones of the seven degrees
    // Must not be empty, because playBar indexes it by the bar number modulo its size.
    std::vector<int> verseChords; // scale degrees (0-based), one per bar, repeated
    std::vector<int> chorusChords;
    Groove verse, chorus;
    Timbre lead, bass, chords, arp;
    // Any value other than 0 and 3 takes the eighth-note path, and only 2 adds the octave jumps
    // there.
    int bassStyle;      // 0 long roots, 1 eighths, 2 octave eighths, 3 sixteenths
    // A value of 1 also makes the drum kit's second constructor argument 1.0 instead of 0.4. Any
    // value other than 0 and 1 plays stabs.
    int chordStyle;     // 0 sustained pads, 1 chugged power chords, 2 offbeat stabs
    double leadDensity; // chance of a note on an eighth
    float leadGain, bassGain, chordGain, arpGain, drumGain;
};

// One block of the song form. The chorus flag selects the chorus progression, groove and motif
// together.
struct Section {
    int bars;
    bool chorus;
    int drums; // 0 none, 1 light, 2 full
    bool lead, arp;
};

// A melodic cell: note starts within two bars, lengths, and degrees relative to the chord.
struct Motif {
    // step counts sixteenths from 0 to 31 across the two bars, and length is also in sixteenths.
    // degree is added to the current chord's degree.
    struct Note {
        int step, length, degree;
    };
    std::vector<Note> notes;
};

// Visits each eighth of two bars, s = 0, 2, ..., 30. On the half-bar steps 0, 8, 16 and 24, a note
// is dropped only when rng.unit() exceeds 0.9; elsewhere it is dropped when the value exceeds
// density, so a higher density fills more offbeats. Strong notes always take a chord tone; weak
// ones take one half the time and otherwise use rng.below(8) - 1. The number and order of rng
// calls decide every later draw.
Motif makeMotif(Rng& rng, double density) {
    Motif m;
    const int chordTones[] = {0, 2, 4, 7};
    for (int s = 0; s < 2 * Steps; s += 2) {
        const bool strong = s % 8 == 0;
        if (rng.unit() > (strong ? 0.9 : density)) continue;
        const int degree = strong || rng.unit() < 0.5 ? chordTones[rng.below(4)] : rng.below(8) - 1;
        m.notes.push_back({s, 2, degree});
        // Sometimes adds a passing note one degree up on the following sixteenth, with a chance of
        // 0.3 times density.
        if (rng.unit() < density * 0.3 && s + 1 < 2 * Steps) m.notes.push_back({s + 1, 1, degree + 1});
    }
    // The lengths set above are provisional. Each note now lasts until the next one starts, kept
    // between 1 and 6 sixteenths, and the last note is measured against step 32. Notes at steps 0
    // and 8 give the first a length of min(8, 6) = 6; a note at 4 followed by its passing note at
    // 5 gets 1.
    for (std::size_t i = 0; i < m.notes.size(); ++i) {
        const int next = i + 1 < m.notes.size() ? m.notes[i + 1].step : 2 * Steps;
        m.notes[i].length = std::max(1, std::min(next - m.notes[i].step, 6));
    }
    return m;
}

// Turns a scale degree, which may be negative or above 6, into a MIDI note. oct is floor division
// by 7, done by hand because integer division truncates toward zero. Degree -1 gives oct = -7 / 7
// = -1 and d = 6, so the note is root + 12 * (octave - 1) + scale[6]. Degree 9 gives oct 1 and d
// 2.
double degreeNote(const Song& s, int degree, int octave) {
    const int oct = (degree >= 0 ? degree / 7 : (degree - 6) / 7);
    const int d = degree - oct * 7;
    return s.root + 12 * (octave + oct) + s.scale[std::size_t(d)];
}

// A triad on a scale degree, as MIDI notes around `octave`.
std::vector<double> triad(const Song& s, int degree, int octave) {
    // Stacks the degree with the degrees two and four above it. degreeNote carries any degree
    // above 6 into the next octave, so a triad on degree 5 uses degrees 5, 7 and 9.
    return {degreeNote(s, degree, octave), degreeNote(s, degree + 2, octave),
            degreeNote(s, degree + 4, octave)};
}

// Renders one Song into one Buffer. render builds the section list and calls playBar for every
// bar; the play methods mix notes into three buses, which master sums at the end.
class Sequencer {
public:
    Sequencer(const Song& song) : s(song), kit(song.seed + 7, song.chordStyle == 1 ? 1.0 : 0.4) {
        // Length of a sixteenth. At 84 bpm, 60 / 84 / 4 is about 0.179 s, so a bar is about 2.86
        // s.
        stepSeconds = 60.0 / s.bpm / 4.0;
    }

    Buffer render() {
        Rng rng(s.seed);
        // The verse motif is drawn before the chorus motif from the same generator, so swapping
        // these calls changes both melodies. The chorus gets 0.15 more density.
        Motif verse = makeMotif(rng, s.leadDensity), chorus = makeMotif(rng, s.leadDensity + 0.15);
        // A four-bar intro: verse material, light drums, no lead and no arpeggio.
        std::vector<Section> form = {{4, false, 1, false, false}};
        // Verse, chorus, a four-bar drumless break with only the arpeggio, then chorus again,
        // repeated as long as needed.
        const std::vector<Section> cycle = {{8, false, 2, true, false},
                                            {8, true, 2, true, true},
                                            {4, false, 0, false, true},
                                            {8, true, 2, true, true}};
        // Starts at the intro's length and appends whole cycle sections until the total reaches 92
        // s; the outro is added after this check. At 84 bpm, the intro plus one full cycle is 32
        // bars, about 91.4 s, so one more verse follows. That ends at 40 bars, about 114 s, before
        // the outro.
        double seconds = 4 * barSeconds();
        for (std::size_t i = 0; seconds < 92.0; ++i) {
            form.push_back(cycle[i % cycle.size()]);
            seconds += form.back().bars * barSeconds();
        }
        // A two-bar outro with light drums.
        form.push_back({2, false, 1, false, false});
        // bar counts across the whole song and sets each bar's start time. b restarts in every
        // section and drives the chords, fills and phrasing.
        int bar = 0;
        for (const Section& sec : form) {
            for (int b = 0; b < sec.bars; ++b, ++bar)
                playBar(sec, b, bar, sec.chorus ? chorus : verse);
        }
        // The last chord rings out.
        const double end = bar * barSeconds();
        // The final chord and bass note both go to the lead bus as tonic notes 1.5 bars long,
        // starting just after the outro's last bar.
        add(lead, renderNote(s.chords, triad(s, 0, 2), barSeconds() * 1.5, 0.8f), end, s.chordGain);
        add(lead, renderNote(s.bass, {double(s.root)}, barSeconds() * 1.5, 0.9f), end, s.bassGain);
        add(drums, kit.crash, end, 0.5f * s.drumGain);
        add(drums, kit.kick, end, s.drumGain);
        return master();
    }

private:
    const Song& s;
    DrumKit kit;
    double stepSeconds;
    // lead carries every pitched part, bass and chords included. echo carries only the delayed
    // lead copies. master sums all three buses.
    Buffer drums, lead, echo;

    double barSeconds() const { return stepSeconds * Steps; }

    // Times are in seconds throughout; samples converts them into the offset that mixInto takes.
    void add(Buffer& bus, const Buffer& sound, double at, float gain) {
        mixInto(bus, sound, samples(at), gain);
    }

    // The chord steps through the progression by the bar's index within its section, so every
    // section restarts it. A four-chord verse progression plays twice in eight bars. The four-bar
    // break is not a chorus, so it plays the verse chords once.
    void playBar(const Section& sec, int b, int bar, const Motif& motif) {
        const std::vector<int>& prog = sec.chorus ? s.chorusChords : s.verseChords;
        const int chord = prog[std::size_t(b) % prog.size()];
        const double t0 = bar * barSeconds();
        const bool lastBar = b == sec.bars - 1;
        playDrums(sec, b, t0, lastBar);
        playBass(chord, t0);
        playChords(sec, chord, t0);
        if (sec.arp) playArp(chord, t0);
        if (sec.lead) playLead(motif, chord, b, t0, lastBar);
    }

    // Light sections play the kick row at 0.6 of the gain and replace the snare row with a quiet
    // snare on steps 4 and 12. Full sections play every row. A crash marks each section's first
    // bar. In the last bar of a full section, steps 12 to 15 replace the closed hat with toms. The
    // open-hat row always plays.
    void playDrums(const Section& sec, int b, double t0, bool lastBar) {
        if (sec.drums == 0) return;
        const Groove& g = sec.chorus ? s.chorus : s.verse;
        const float gain = s.drumGain * (sec.drums == 1 ? 0.6f : 1.f);
        if (b == 0) add(drums, kit.crash, t0, 0.45f * gain);
        for (int i = 0; i < Steps; ++i) {
            const double t = t0 + i * stepSeconds;
            auto hit = [&](const char* row, const Buffer& sound, float level) {
                if (row[i] == 'x') add(drums, sound, t, level * gain);
                if (row[i] == 'o') add(drums, sound, t, 0.5f * level * gain);
            };
            hit(g.kick, kit.kick, 1.f);
            if (sec.drums == 2)
                hit(g.snare, kit.snare, 0.8f);
            else if (i % 8 == 4)
                add(drums, kit.snare, t, 0.25f * gain);
            // A tom fill leads into the next section.
            if (lastBar && sec.drums == 2 && i >= 12)
                add(drums, kit.tom, t, 0.7f * gain);
            else
                hit(g.hat, kit.hat, 0.35f);
            hit(g.openHat, kit.openHat, 0.3f);
        }
    }

    // Style 0 plays the chord root for the first half bar and its fifth, four degrees up, for the
    // second. Style 3 plays sixteenths, with an octave jump on steps 2, 6, 10 and 14 and an accent
    // on each beat. Other styles play eighths, and style 2 jumps an octave on the offbeat eighths.
    void playBass(int chord, double t0) {
        const double rootNote = degreeNote(s, chord, 0);
        const double fifth = degreeNote(s, chord + 4, 0);
        switch (s.bassStyle) {
        case 0:
            add(lead, renderNote(s.bass, {rootNote}, stepSeconds * 7.5, 0.9f), t0, s.bassGain);
            add(lead, renderNote(s.bass, {fifth}, stepSeconds * 7.5, 0.8f), t0 + 8 * stepSeconds, s.bassGain);
            break;
        case 3:
            for (int i = 0; i < Steps; ++i)
                add(lead,
                    renderNote(s.bass, {rootNote + (i % 4 == 2 ? 12 : 0)}, stepSeconds * 0.9,
                               i % 4 ? 0.7f : 1.f),
                    t0 + i * stepSeconds, s.bassGain);
            break;
        default:
            for (int i = 0; i < Steps; i += 2) {
                const double n = s.bassStyle == 2 && i % 4 == 2 ? rootNote + 12 : rootNote;
                add(lead, renderNote(s.bass, {n}, stepSeconds * 1.8, i % 4 ? 0.75f : 1.f),
                    t0 + i * stepSeconds, s.bassGain);
            }
        }
    }

    // Sections without drums raise the chord gain by a factor of 1.2. Style 1 sounds the root, a
    // fifth above it and the root an octave up on every eighth, with longer and louder hits on
    // steps 0, 6 and 12. Any other style apart from 0 places short triads on steps 2, 6, 10 and
    // 14.
    void playChords(const Section& sec, int chord, double t0) {
        const float gain = s.chordGain * (sec.drums == 0 ? 1.2f : 1.f);
        if (s.chordStyle == 0) {
            add(lead, renderNote(s.chords, triad(s, chord, 1), barSeconds() * 0.95, 0.7f), t0, gain);
        } else if (s.chordStyle == 1) {
            const std::vector<double> power = {degreeNote(s, chord, 1), degreeNote(s, chord, 1) + 7,
                                               degreeNote(s, chord, 2)};
            for (int i = 0; i < Steps; i += 2) {
                const bool accent = i == 0 || i == 6 || i == 12;
                add(lead,
                    renderNote(s.chords, power, stepSeconds * (accent ? 1.8 : 0.7), accent ? 1.f : 0.6f),
                    t0 + i * stepSeconds, gain);
            }
        } else {
            for (int i = 2; i < Steps; i += 4)
                add(lead, renderNote(s.chords, triad(s, chord, 1), stepSeconds * 1.2, 0.8f),
                    t0 + i * stepSeconds, gain);
        }
    }

    // Runs up and down the chord using offsets 0, 2, 4, 7, 4, 2, 0, 2, twice per bar, two octaves
    // above the bass, and louder on each beat.
    void playArp(int chord, double t0) {
        const int pattern[] = {0, 2, 4, 7, 4, 2, 0, 2};
        for (int i = 0; i < Steps; ++i) {
            const double n = degreeNote(s, chord + pattern[i % 8], 2);
            add(lead, renderNote(s.arp, {n}, stepSeconds * 0.8, i % 4 ? 0.6f : 0.9f), t0 + i * stepSeconds,
                s.arpGain);
        }
    }

    // The two-bar motif spreads over pairs of bars. Even bars play its steps 0 to 15, and odd bars
    // play steps 16 to 31, shifted back by half so they start at the bar.
    void playLead(const Motif& motif, int chord, int b, double t0, bool lastBar) {
        const int half = (b % 2) * Steps;
        for (const Motif::Note& n : motif.notes) {
            if (n.step < half || n.step >= half + Steps) continue;
            // On a last bar, a note reaching the bar's end is rounded to the nearest multiple of
            // 7: degree 5 gives (5 + 3) / 7 = 1, so 7, and degree 3 gives 0. Bars 2 and 3 of every
            // four are raised two degrees, except a section's last bar.
            int degree = chord + n.degree;
            // Phrases end on the tonic so every section closes.
            if (lastBar && n.step + n.length >= half + Steps) degree = 7 * ((degree + 3) / 7);
            // The second half of a phrase answers the first a third higher.
            if (b % 4 >= 2 && !lastBar) degree += 2;
            // The melody sits from middle C upwards whatever the key.
            const double note = degreeNote(s, degree, (60 - s.root + 11) / 12);
            // The octave passed to degreeNote just above is (60 - root) / 12 rounded up. Root 50
            // gives 1, putting the tonic at 62; root 36 gives 2, putting it at 60. The note sounds
            // for 95 percent of its span.
            const Buffer voice = renderNote(s.lead, {note}, stepSeconds * n.length * 0.95, 0.9f);
            const double t = t0 + (n.step - half) * stepSeconds;
            add(lead, voice, t, s.leadGain);
            // The echo repeats the note three sixteenths later, at 0.3 of its gain, on its own
            // bus.
            add(echo, voice, t + 3 * stepSeconds, s.leadGain * 0.3f);
        }
    }

    // After the first normalise, tanh(1.6 x) / tanh(1.6) keeps 1 at 1 and lifts 0.5 to about 0.72,
    // so the curve flattens only near the top. The result is then normalised again with 0.8 and
    // faded over 0.5.
    Buffer master() {
        Buffer out = drums;
        mixInto(out, lead, 0, 1.f);
        mixInto(out, echo, 0, 1.f);
        // Gentle bus compression: loud peaks are rounded off, quiet passages untouched.
        normalise(out, 1.f);
        for (float& x : out)
            x = std::tanh(1.6f * x) / std::tanh(1.6f);
        // Headroom for the lossy encoder, whose output overshoots the input peaks.
        normalise(out, 0.8f);
        fadeOut(out, 0.5);
        return out;
    }
};

// Semitone offsets of the seven degrees above the tonic; degreeNote indexes them from 0 to 6.
const std::array<int, 7> Major = {0, 2, 4, 5, 7, 9, 11};
const std::array<int, 7> Minor = {0, 2, 3, 5, 7, 8, 10};
const std::array<int, 7> HarmonicMinor = {0, 2, 3, 5, 7, 8, 11};
const std::array<int, 7> Dorian = {0, 2, 3, 5, 7, 9, 10};

// Fills a Timbre in field order, with a fixed 0.004 as the second field. Vibrato and drive default
// to 0.
Timbre timbre(int shape, double cutoff, double attack, double decay, double sustain, double release,
              double vibrato = 0.0, double drive = 0.0) {
    return {shape, 0.004, cutoff, attack, decay, sustain, release, vibrato, drive};
}

// Each groove row has 16 characters, one per sixteenth. The designated initialisers must follow
// Song's member order.
std::vector<Song> songs() {
    const Groove calm = {"x.........x.....", "....o.......o...", "o.o.o.o.o.o.o.o.", "................"};
    const Groove calmChorus = {"x.....x...x.....", "....x.......x...", "x.o.x.o.x.o.x.o.",
                               "..............o."};
    const Groove rock = {"x.....x.x.......", "....x.......x...", "x.x.x.x.x.x.x.x.", "................"};
    const Groove rockChorus = {"x.x...x.x.x...x.", "....x.......x...", "x.x.x.x.x.x.x.x.",
                               "..............x."};
    const Groove floor = {"x...x...x...x...", "....x.......x...", "..x...x...x...x.", "..o...o...o...o."};
    const Groove floorChorus = {"x...x...x...x.x.", "....x.......x..o", "xoxoxoxoxoxoxoxo",
                                "..x...x...x...x."};
    const Groove blast = {"x.x.x.x.x.x.x.x.", "....x..o....x.o.", "xxxxxxxxxxxxxxxx", "................"};
    const Groove march = {"x..x..x.x..x..x.", "....x.oo....x.ox", "x.x.x.x.x.x.x.x.", "..............x."};
    return {
        {
            .name = "Leaving Home",
            .seed = 1001,
            .bpm = 84,
            .root = 50,
            .scale = Major,
            .verseChords = {0, 4, 5, 3},
            .chorusChords = {3, 0, 4, 5, 3, 0, 1, 4},
            .verse = calm,
            .chorus = calmChorus,
            .lead = timbre(1, 3000, 0.02, 0.5, 0.6, 0.25, 0.15),
            .bass = timbre(1, 600, 0.01, 0.6, 0.5, 0.1),
            .chords = timbre(1, 1400, 0.35, 1.5, 0.7, 0.6),
            .arp = timbre(0, 4000, 0.002, 0.15, 0.1, 0.2),
            .bassStyle = 0,
            .chordStyle = 0,
            .leadDensity = 0.45f,
            .leadGain = 0.34f,
            .bassGain = 0.5f,
            .chordGain = 0.16f,
            .arpGain = 0.1f,
            .drumGain = 0.5f,
        },
        {
            .name = "Metalmania",
            .seed = 2002,
            .bpm = 152,
            .root = 40,
            .scale = Minor,
            .verseChords = {0, 5, 6, 0},
            .chorusChords = {0, 3, 5, 4},
            .verse = rock,
            .chorus = rockChorus,
            .lead = timbre(3, 2600, 0.005, 0.3, 0.7, 0.08, 0.3),
            .bass = timbre(2, 500, 0.004, 0.2, 0.6, 0.05),
            .chords = timbre(2, 2200, 0.003, 0.12, 0.5, 0.04, 0.0, 6.0),
            .arp = timbre(3, 2000, 0.002, 0.08, 0.1, 0.05),
            .bassStyle = 1,
            .chordStyle = 1,
            .leadDensity = 0.5f,
            .leadGain = 0.3f,
            .bassGain = 0.45f,
            .chordGain = 0.28f,
            .arpGain = 0.0f,
            .drumGain = 0.7f,
        },
        {
            .name = "Rocket Power",
            .seed = 3003,
            .bpm = 138,
            .root = 43,
            .scale = Dorian,
            .verseChords = {0, 6, 3, 0},
            .chorusChords = {3, 4, 0, 6},
            .verse = floor,
            .chorus = floorChorus,
            .lead = timbre(2, 3200, 0.005, 0.25, 0.6, 0.1, 0.12),
            .bass = timbre(3, 700, 0.003, 0.15, 0.5, 0.05),
            .chords = timbre(2, 1800, 0.004, 0.1, 0.3, 0.08),
            .arp = timbre(2, 3500, 0.002, 0.07, 0.1, 0.05),
            .bassStyle = 2,
            .chordStyle = 2,
            .leadDensity = 0.55f,
            .leadGain = 0.32f,
            .bassGain = 0.45f,
            .chordGain = 0.2f,
            .arpGain = 0.12f,
            .drumGain = 0.65f,
        },
        {
            .name = "Exhilarate",
            .seed = 4004,
            .bpm = 168,
            .root = 47,
            .scale = Minor,
            .verseChords = {0, 5, 2, 6},
            .chorusChords = {5, 6, 0, 0, 5, 6, 4, 4},
            .verse = floorChorus,
            .chorus = blast,
            .lead = timbre(2, 3800, 0.004, 0.2, 0.7, 0.08, 0.2),
            .bass = timbre(2, 800, 0.002, 0.1, 0.5, 0.03),
            .chords = timbre(2, 2400, 0.003, 0.1, 0.5, 0.04, 0.0, 5.0),
            .arp = timbre(3, 4000, 0.002, 0.05, 0.1, 0.04),
            .bassStyle = 3,
            .chordStyle = 1,
            .leadDensity = 0.65f,
            .leadGain = 0.3f,
            .bassGain = 0.45f,
            .chordGain = 0.22f,
            .arpGain = 0.13f,
            .drumGain = 0.7f,
        },
        {
            .name = "Ready Aim Fire",
            .seed = 5005,
            .bpm = 176,
            .root = 36,
            .scale = HarmonicMinor,
            .verseChords = {0, 0, 5, 4},
            .chorusChords = {0, 3, 4, 0, 5, 3, 4, 4},
            .verse = march,
            .chorus = blast,
            .lead = timbre(3, 3000, 0.003, 0.2, 0.75, 0.06, 0.25),
            .bass = timbre(2, 650, 0.002, 0.12, 0.6, 0.03),
            .chords = timbre(2, 2300, 0.002, 0.1, 0.5, 0.04, 0.0, 8.0),
            .arp = timbre(2, 4200, 0.002, 0.05, 0.1, 0.04),
            .bassStyle = 3,
            .chordStyle = 1,
            .leadDensity = 0.7f,
            .leadGain = 0.3f,
            .bassGain = 0.45f,
            .chordGain = 0.3f,
            .arpGain = 0.12f,
            .drumGain = 0.75f,
        },
    };
}

} // namespace

// Each song renders independently and is written as its name plus .ogg inside dir. dir is created
// first, along with any missing parents.
void makeMusics(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    for (const Song& song : songs())
        save(Sequencer(song).render(), dir / (std::string(song.name) + ".ogg"));
}

} // namespace media
