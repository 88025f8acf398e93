#include "Performance.h"

#include "Random.h"

namespace gensounds {

const TListeningPosition kListeningPositions[4] = {
    // Far back, at the top of the seating, in front of the closing wall.
    {"Pos_01.wav", {0.676, 60.364, 3.0}, 0.30, 4.0, 1, 0.55, 1.6, 1.25},
    // On the orchestra floor beside the axis (the stage half left), the first
    // riser behind.
    {"Pos_02.wav", {-3.176, 29.795, 1.5}, 0.70, 1.5, 10, 0.35, 1.1, 1.0},
    // In the front row on the other side of the axis (the stage half right).
    {"Pos_03.wav", {3.491, 31.999, 1.5}, 0.60, 0.6, 10, 0.35, 1.2, 1.07},
    // High in the middle of the seating, looking down.
    {"Pos_04.wav", {4.025, 36.601, 9.5}, 0.45, 0.4, 12, 0.30, 0.9, 0.9},
};

namespace {

const std::size_t kLength = Samples(kPerformanceSeconds);
constexpr double kSpeedOfSound = 343.0;
constexpr double kBeat = 60.0 / 112.0;  // seconds; 112 beats a minute
constexpr double kStart = 0.25;         // seconds before the first note
constexpr double kStagePlaneY = 9.5;    // stage facade, behind the performer
constexpr double kWingX = 9.0;          // side walls of the stage building
constexpr double kRowDepth = 0.8;       // depth of one row of seats

double BeatTime(double beat) { return kStart + beat * kBeat; }

// ---- the lyre ---------------------------------------------------------------

// One plucked string (Karplus-Strong): a burst of filtered noise circulating
// in a delay line one period long, losing its highs on every trip.
TMono Pluck(double hz, double velocity, TRandom& rng) {
  const double t60 = 3.2 * std::sqrt(110.0 / hz);
  const double seconds = t60 * 1.2;
  const std::size_t n = Samples(seconds);
  const double period = kRate / hz;
  // The averaging filter delays by half a sample, the all-pass by d.
  const std::size_t line = static_cast<std::size_t>(period - 0.6);
  const double d = period - 0.5 - static_cast<double>(line);
  const double c = (1.0 - d) / (1.0 + d);
  const double loss = Exp(-3.0 * kLn10 / (hz * t60));

  // Excitation: noise, softened by the pluck's brightness, with the comb of
  // plucking a seventh of the way along the string, without DC.
  TMono buf(line, 0.0);
  TOnePole soft(1800.0 + 3200.0 * velocity);
  for (double& v : buf) v = soft.Low(rng.Noise());
  const std::size_t pick = line / 7 + 1;
  TMono shaped(line, 0.0);
  for (std::size_t i = 0; i < line; ++i) shaped[i] = buf[i] - (i >= pick ? buf[i - pick] : 0.0);
  double mean = 0.0;
  for (double v : shaped) mean += v;
  mean /= static_cast<double>(line);
  for (std::size_t i = 0; i < line; ++i) buf[i] = (shaped[i] - mean) * velocity;

  TMono out(n, 0.0);
  std::size_t at = 0;
  double prev = 0.0, apIn = 0.0, apOut = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double cur = buf[at];
    const double avg = 0.5 * (cur + prev);
    prev = cur;
    const double ap = c * avg + apIn - c * apOut;
    apIn = avg;
    apOut = ap;
    buf[at] = loss * ap;
    if (++at == line) at = 0;
    // The string is left to ring; only the very end is faded.
    const double left = static_cast<double>(n - j) / kRate;
    out[j] = cur * (left < 0.05 ? left / 0.05 : 1.0);
  }
  return out;
}

// An arpeggiated ostinato over D minor, C, B flat and A, then a strummed D
// minor chord.
TMono MakeLyre() {
  static const int kBars[4][8] = {
      {50, 57, 62, 65, 69, 65, 62, 57},  // Dm
      {48, 55, 60, 64, 67, 64, 60, 55},  // C
      {46, 53, 58, 62, 65, 62, 58, 53},  // Bb
      {45, 52, 57, 61, 64, 61, 57, 52},  // A
  };
  TMono lyre(kLength, 0.0);
  TRandom rng(0x4C595245ull);
  auto place = [&](double seconds, int midi, double velocity) {
    const TMono note = Pluck(NoteHz(midi), velocity, rng);
    const std::size_t start = Samples(seconds);
    for (std::size_t j = 0; j < note.size() && start + j < lyre.size(); ++j) lyre[start + j] += note[j];
  };
  for (int bar = 0; bar < 4; ++bar) {
    for (int k = 0; k < 8; ++k) {
      const double beat = bar * 4 + k * 0.5;
      const double velocity = (k == 0 ? 1.0 : (k % 2 == 0 ? 0.8 : 0.65)) * rng.Range(0.9, 1.0);
      place(BeatTime(beat) + rng.Range(-0.008, 0.008), kBars[bar][k], velocity);
    }
  }
  const int kChord[] = {38, 50, 57, 62, 65, 69};
  for (int k = 0; k < 6; ++k) place(BeatTime(16.0) + 0.028 * k, kChord[k], 0.95);

  // The sound box: two body resonances under the strings, then a soft top.
  TSvf body1(220.0, 4.0), body2(470.0, 5.0);
  TOnePole top(5200.0);
  for (double& v : lyre) {
    body1.Tick(v);
    body2.Tick(v);
    v = top.Low(v + 0.9 * body1.Band + 0.5 * body2.Band);
  }
  return lyre;
}

// ---- the voice --------------------------------------------------------------

struct TVowel {
  double F[4];  // formant frequencies, Hz
  double A[4];  // formant levels
};

const TVowel kVowelA = {{730, 1090, 2440, 3300}, {1.0, 0.50, 0.22, 0.12}};
const TVowel kVowelO = {{570, 840, 2410, 3300}, {1.0, 0.45, 0.12, 0.08}};
const TVowel kVowelE = {{530, 1840, 2480, 3300}, {1.0, 0.35, 0.25, 0.12}};
const TVowel kVowelI = {{300, 2200, 3000, 3500}, {1.0, 0.20, 0.20, 0.12}};
const double kBandwidth[4] = {80.0, 90.0, 120.0, 160.0};

struct TSungNote {
  double Beat, Beats;
  int Midi;
  const TVowel* Vowel;
};

// The melody, sung on open vowels.
const TSungNote kMelody[] = {
    {0, 2, 57, &kVowelA},  {2, 1, 53, &kVowelO},  {3, 1, 55, &kVowelE},
    {4, 2, 52, &kVowelA},  {6, 1, 55, &kVowelO},  {7, 1, 60, &kVowelI},
    {8, 2, 62, &kVowelA},  {10, 1, 60, &kVowelO}, {11, 1, 58, &kVowelE},
    {12, 2, 57, &kVowelA}, {14, 1, 55, &kVowelO}, {15, 1, 52, &kVowelE},
    {16, 3, 50, &kVowelA},
};
constexpr int kMelodyNotes = sizeof(kMelody) / sizeof(kMelody[0]);

// Level of a resonance of centre f and bandwidth b at frequency x (1 at f).
double Resonance(double x, double f, double b) {
  const double q = f / b;
  const double d = x / f - f / x;
  return 1.0 / std::sqrt(1.0 + q * q * d * d);
}

// A singing voice by additive synthesis: every harmonic of the sung pitch
// weighted by the vowel's formants, with vibrato, legato glides between the
// notes and a little breath.
TMono MakeVoice() {
  TMono voice(kLength, 0.0);
  TRandom rng(0x564F494345ull);
  const double begin = BeatTime(kMelody[0].Beat);
  const double end = BeatTime(kMelody[kMelodyNotes - 1].Beat + kMelody[kMelodyNotes - 1].Beats);
  constexpr int kMaxHarmonics = 40;
  constexpr std::size_t kControl = 32;  // samples between control updates
  double amp[kMaxHarmonics + 1] = {0.0};
  double target[kMaxHarmonics + 1] = {0.0};
  double formant[4] = {0, 0, 0, 0}, level[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    formant[k] = kMelody[0].Vowel->F[k];
    level[k] = kMelody[0].Vowel->A[k];
  }
  double pitch = kMelody[0].Midi;  // semitones, gliding
  double drift = 0.0, phase = 0.0;
  TSvf breath(2600.0, 1.5);
  int harmonics = 0;
  for (std::size_t i = Samples(begin); i < Samples(end + 0.4) && i < kLength; ++i) {
    const double t = static_cast<double>(i) / kRate;
    int n = 0;
    while (n + 1 < kMelodyNotes && BeatTime(kMelody[n + 1].Beat) <= t) ++n;
    const TSungNote& note = kMelody[n];
    const double onset = BeatTime(note.Beat);
    const double since = t - onset;

    // Pitch: a quick glide into the note, vibrato growing after the onset.
    pitch += (note.Midi - pitch) * (1.0 - Exp(-1.0 / (0.035 * kRate)));
    if (i % kControl == 0) drift = 0.9 * drift + 0.1 * 0.15 * rng.Gauss();
    const double depth = 0.35 * Clamp((since - 0.15) / 0.35, 0.0, 1.0);
    const double f0 = NoteHz(pitch + drift + depth * Sine(kTwoPi * 5.3 * t));

    // Vowel: formants move to the note's vowel over about 80 ms.
    const double follow = 1.0 - Exp(-1.0 / (0.03 * kRate));
    for (int k = 0; k < 4; ++k) {
      formant[k] += (note.Vowel->F[k] - formant[k]) * follow;
      level[k] += (note.Vowel->A[k] - level[k]) * follow;
    }

    // Loudness: swell in, a slight lift at each new note, fade on the last.
    double env = Clamp((t - begin) / 0.12, 0.0, 1.0);
    env *= 0.8 + 0.2 * Clamp(since / 0.09, 0.0, 1.0);
    if (n == kMelodyNotes - 1) env *= Clamp((end + 0.4 - t) / (end + 0.4 - onset), 0.0, 1.0);
    else if (t > end) env = 0.0;

    if (i % kControl == 0) {
      harmonics = 0;
      for (int h = 1; h <= kMaxHarmonics && h * f0 < 4800.0; ++h) {
        const double x = h * f0;
        double a = 0.0;
        for (int k = 0; k < 4; ++k) a += level[k] * Resonance(x, formant[k], kBandwidth[k]);
        target[h] = a / h;
        harmonics = h;
      }
      for (int h = harmonics + 1; h <= kMaxHarmonics; ++h) target[h] = 0.0;
    }
    phase += f0 / kRate;
    phase -= std::floor(phase);
    double s = 0.0;
    for (int h = 1; h <= kMaxHarmonics; ++h) {
      amp[h] += (target[h] - amp[h]) * 0.02;
      if (amp[h] > 1e-6) s += amp[h] * Sine(kTwoPi * h * phase);
    }
    breath.Tick(rng.Noise());
    voice[i] = env * (s + 0.04 * breath.Band);
  }
  return voice;
}

// ---- the theatre ------------------------------------------------------------

TVec Sub(const TVec& a, const TVec& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
double Dot(const TVec& a, const TVec& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
double Length(const TVec& a) { return std::sqrt(Dot(a, a)); }

// One way for the sound to reach the listener: from an image of the source
// (the source mirrored in the surfaces it reflects off), with the product of
// the reflection factors and a limit on its highs.
struct TPath {
  TVec Image;
  double Reflection;
  double MaxHighsHz;
};

std::vector<TPath> PathsTo(const TListeningPosition& p) {
  const TVec s = kStageSource;
  const double floorY = -s.Z;
  const double facadeY = 2.0 * kStagePlaneY - s.Y;
  std::vector<TPath> paths = {
      {s, 1.0, 11000.0},
      {{s.X, s.Y, floorY}, p.FloorReflection, 9000.0},
      {{s.X, facadeY, s.Z}, 0.75, 9000.0},
      {{s.X, facadeY, floorY}, 0.75 * p.FloorReflection, 7000.0},
      {{2.0 * kWingX - s.X, s.Y, s.Z}, 0.45, 8000.0},
      {{-2.0 * kWingX - s.X, s.Y, s.Z}, 0.45, 8000.0},
      {{2.0 * kWingX - s.X, facadeY, s.Z}, 0.35, 6000.0},
      {{-2.0 * kWingX - s.X, facadeY, s.Z}, 0.35, 6000.0},
  };
  // The risers of the rows behind the listener, each a wall facing the stage.
  double reflection = p.RowReflection;
  for (int k = 0; k < p.RowsBehind; ++k) {
    const double wallY = p.Ear.Y + p.RowsBehindDistance + k * kRowDepth;
    paths.push_back({{s.X, 2.0 * wallY - s.Y, s.Z}, reflection, 3500.0});
    reflection *= 0.85;
  }
  return paths;
}

// Adds x, delayed by a fractional number of samples, into out.
void AddDelayed(TMono& out, const TMono& x, double delay, double gain) {
  const std::size_t whole = static_cast<std::size_t>(delay);
  const double frac = delay - static_cast<double>(whole);
  for (std::size_t i = 0; i + whole + 1 < out.size() && i < x.size(); ++i) {
    out[i + whole] += gain * (1.0 - frac) * x[i];
    out[i + whole + 1] += gain * frac * x[i];
  }
}

// The late tail: a feedback delay network of four damped lines (Householder
// feedback), fed through two diffusing all-passes.
TStereo LateTail(const TMono& x, double seconds, double scale) {
  const double base[4] = {1031.0, 1327.0, 1523.0, 1871.0};
  std::size_t len[4];
  double gain[4];
  std::vector<TMono> lines(4);
  for (int k = 0; k < 4; ++k) {
    len[k] = static_cast<std::size_t>(base[k] * scale + 0.5);
    gain[k] = Exp(-3.0 * kLn10 * static_cast<double>(len[k]) / (seconds * kRate));
    lines[k].assign(len[k], 0.0);
  }
  std::size_t at[4] = {0, 0, 0, 0};
  TOnePole damp[4] = {TOnePole(3500.0), TOnePole(3500.0), TOnePole(3500.0), TOnePole(3500.0)};

  const std::size_t apLen[2] = {142, 379};
  std::vector<TMono> ap = {TMono(apLen[0], 0.0), TMono(apLen[1], 0.0)};
  std::size_t apAt[2] = {0, 0};

  TStereo out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    double in = x[i];
    for (int a = 0; a < 2; ++a) {
      const double delayed = ap[a][apAt[a]];
      const double v = in + 0.6 * delayed;
      ap[a][apAt[a]] = v;
      in = delayed - 0.6 * v;
      if (++apAt[a] == apLen[a]) apAt[a] = 0;
    }
    double y[4], sum = 0.0;
    for (int k = 0; k < 4; ++k) {
      y[k] = lines[k][at[k]];
      sum += y[k];
    }
    for (int k = 0; k < 4; ++k) {
      const double fb = y[k] - 0.5 * sum;
      lines[k][at[k]] = damp[k].Low(gain[k] * fb) + (k % 2 ? -in : in);
      if (++at[k] == len[k]) at[k] = 0;
    }
    out.L[i] = y[0] - y[2] + 0.5 * y[1];
    out.R[i] = y[1] - y[3] + 0.5 * y[2];
  }
  return out;
}

}  // namespace

TMono MakePerformance() {
  TMono lyre = MakeLyre();
  TMono voice = MakeVoice();
  const double lyreGain = 0.55 / Peak(lyre);
  const double voiceGain = 0.75 / Peak(voice);
  TMono mix(kLength, 0.0);
  for (std::size_t i = 0; i < kLength; ++i) mix[i] = lyreGain * lyre[i] + voiceGain * voice[i];
  Scale(mix, 1.0 / Peak(mix));
  return mix;
}

TStereo HearAt(const TMono& performance, const TListeningPosition& p) {
  // The listener faces the stage building along the theatre's axis, as the
  // seats do; the right ear lies toward -x.
  const TVec right = {-1.0, 0.0, 0.0};
  const double halfHead = 0.09;
  const TVec ears[2] = {{p.Ear.X - halfHead * right.X, p.Ear.Y - halfHead * right.Y, p.Ear.Z},
                        {p.Ear.X + halfHead * right.X, p.Ear.Y + halfHead * right.Y, p.Ear.Z}};
  constexpr double kReferenceMetres = 10.0;

  TStereo out(performance.size());
  for (const TPath& path : PathsTo(p)) {
    const double metres = Length(Sub(path.Image, p.Ear));
    // Highs fade with distance over the audience and with each reflection.
    TMono damped(performance);
    TOnePole highs(Clamp(11000.0 / (1.0 + metres / 40.0), 500.0, path.MaxHighsHz));
    for (double& v : damped) v = highs.Low(v);
    const TVec toward = Sub(path.Image, p.Ear);
    const double side = Dot(toward, right) / metres;  // -1 left ... 1 right
    const double pan = Clamp(2.0 * side, -1.0, 1.0);
    for (int e = 0; e < 2; ++e) {
      const double r = Length(Sub(path.Image, ears[e]));
      const double shadow = std::sqrt(e == 0 ? 1.0 - pan : 1.0 + pan);
      AddDelayed(e == 0 ? out.L : out.R, damped, r / kSpeedOfSound * kRate,
                 path.Reflection * kReferenceMetres / r * shadow);
    }
  }

  // The late tail starts 25 ms after the direct sound; its level against the
  // direct sound grows with distance.
  const double direct = Length(Sub(kStageSource, p.Ear));
  TMono send(performance.size(), 0.0);
  AddDelayed(send, performance, (direct / kSpeedOfSound + 0.025) * kRate, 1.0);
  TStereo tail = LateTail(send, p.ReverbSeconds, p.ReverbScale);
  const double tailGain = 0.055 * std::sqrt(direct / 20.0);
  Add(out, tail, tailGain);
  return out;
}

void MakePositionRecordings(TStereo out[4]) {
  const TMono performance = MakePerformance();
  double loudest = 0.0;
  for (int k = 0; k < 4; ++k) {
    out[k] = HearAt(performance, kListeningPositions[k]);
    const double p = Peak(out[k]);
    if (p > loudest) loudest = p;
  }
  // One scale for all four, so that the nearer positions stay the louder.
  const double gain = DbToGain(-1.0) / loudest;
  const std::size_t fade = Samples(1.2);
  for (int k = 0; k < 4; ++k) {
    Scale(out[k], gain);
    const std::size_t n = out[k].Size();
    for (std::size_t i = n - fade; i < n; ++i) {
      const double x = static_cast<double>(i - (n - fade)) / static_cast<double>(fade - 1);
      const double w = 0.5 + 0.5 * Cosine(kPi * x);
      out[k].L[i] *= w;
      out[k].R[i] *= w;
    }
    out[k].L[n - 1] = 0.0;
    out[k].R[n - 1] = 0.0;
  }
}

}  // namespace gensounds
