#include "Ambience.h"

#include "Random.h"

namespace gensounds {
namespace {

const std::size_t kLoop = Samples(kAmbienceSeconds);
// Continuous parts are rendered with a lead-in (filters settle) and a tail
// that is cross-faded into the start of the loop.
const std::size_t kLeadIn = Samples(1.0);
const std::size_t kFade = Samples(3.0);
const std::size_t kBed = kLeadIn + kLoop + kFade;

// Where sample i of a continuous part falls in the loop, as a fraction [0, 1).
double LoopPhase(std::size_t i) {
  return static_cast<double>((i + kLoop - kLeadIn) % kLoop) / static_cast<double>(kLoop);
}

// Strength of the wind in [0, 1]: harmonics of the loop length, so it
// repeats exactly with the loop.
double Gust(double u) {
  const double s = 0.55 * Sine(kTwoPi * (u + 0.13)) + 0.30 * Sine(kTwoPi * (3.0 * u + 0.41)) +
                   0.15 * Sine(kTwoPi * (5.0 * u + 0.07));
  return 0.5 + 0.5 * s;
}

// Turns a continuous part (kBed samples) into a loop of kLoop samples whose
// end runs on into its start: the part past the end is faded out over the
// first kFade samples while the part itself fades in (equal power, the two
// being uncorrelated).
TStereo FoldIntoLoop(const TStereo& bed) {
  TStereo out(kLoop);
  for (std::size_t i = 0; i < kLoop; ++i) {
    double l = bed.L[kLeadIn + i];
    double r = bed.R[kLeadIn + i];
    if (i < kFade) {
      const double t = static_cast<double>(i) / static_cast<double>(kFade);
      const double in = Sine(0.5 * kPi * t);
      const double out_ = Cosine(0.5 * kPi * t);
      l = l * in + bed.L[kLeadIn + kLoop + i] * out_;
      r = r * in + bed.R[kLeadIn + kLoop + i] * out_;
    }
    out.L[i] = l;
    out.R[i] = r;
  }
  return out;
}

// Wind over stone: low-passed noise whose brightness and level follow the
// gusts, a faint whistle and a low rumble. The right channel's gusts lag a
// little, so they drift across.
TStereo MakeWind() {
  TStereo bed(kBed);
  TRandom common(0x57494E4430ull), own[2] = {TRandom(0x57494E4431ull), TRandom(0x57494E4432ull)};
  TSvf body[2], whistle[2];
  TOnePole rumble[2] = {TOnePole(90.0), TOnePole(90.0)};
  for (std::size_t i = 0; i < kBed; ++i) {
    const double shared = common.Noise();
    for (int c = 0; c < 2; ++c) {
      const double u = LoopPhase(i) + (c ? 0.025 : 0.0);
      double g = Gust(u);
      g = g * g;
      if (i % 16 == 0) {
        body[c].Set(150.0 + 750.0 * g, 0.8);
        whistle[c].Set(620.0 + 480.0 * Gust(u + 0.31), 7.0);
      }
      const double w = 0.6 * shared + 0.8 * own[c].Noise();
      body[c].Tick(w);
      whistle[c].Tick(w);
      const double s = body[c].Low * (0.12 + 0.88 * g) + whistle[c].Band * 0.25 * g * g +
                       rumble[c].Low(w) * 1.2 * (0.3 + 0.7 * g);
      (c ? bed.R : bed.L)[i] = s;
    }
  }
  return FoldIntoLoop(bed);
}

// Polynomial correction of a sawtooth's jump, so the voices do not alias.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// One member of the audience, talking: phrases of syllables on changing
// vowels, separated by pauses.
class TTalker {
 public:
  explicit TTalker(std::uint64_t seed) : Rng(seed) {
    Base = Rng.Range(95.0, 215.0);
    Pan = Rng.Range(-0.75, 0.75);
    FormantScale = Base > 165.0 ? 1.15 : 1.0;
    PauseLeft = Samples(Rng.Range(0.0, 2.0));
  }

  double Pan = 0.0;

  double Tick() {
    if (PauseLeft > 0) {
      --PauseLeft;
      return 0.0;
    }
    if (SylLeft == 0) StartSyllable();
    if (PauseLeft > 0) return 0.0;
    const double x = 1.0 - static_cast<double>(SylLeft) / static_cast<double>(SylLen);
    --SylLeft;
    const double env = std::sqrt(Sine(kPi * x)) * SylAmp;

    Pitch += (PitchTarget - Pitch) * 0.004;
    F1 += (F1Target - F1) * 0.003;
    F2 += (F2Target - F2) * 0.003;
    if (Count++ % 16 == 0) {
      Formant1.Set(F1, 6.0);
      Formant2.Set(F2, 9.0);
    }
    const double dt = Pitch / kRate;
    Phase += dt;
    if (Phase >= 1.0) Phase -= 1.0;
    double src = 2.0 * Phase - 1.0 - PolyBlep(Phase, dt);
    if (x < 0.18) src += 0.6 * Rng.Noise();  // a consonant
    Formant1.Tick(src);
    Formant2.Tick(src);
    return env * (Formant1.Band + 0.6 * Formant2.Band);
  }

 private:
  void StartSyllable() {
    if (PhraseLeft == 0) {
      PhraseLeft = 3 + static_cast<int>(Rng.Uniform() * 10.0);
      PhraseLength = PhraseLeft;
      PauseLeft = Samples(Rng.Range(0.4, 2.6));
      return;
    }
    static const double kVowels[6][2] = {{730, 1090}, {530, 1840}, {300, 2200},
                                         {570, 840},  {320, 900},  {500, 1500}};
    const int v = static_cast<int>(Rng.Uniform() * 6.0);
    F1Target = kVowels[v][0] * FormantScale;
    F2Target = kVowels[v][1] * FormantScale;
    if (F1 == 0.0) {
      F1 = F1Target;
      F2 = F2Target;
    }
    const double along = 1.0 - static_cast<double>(PhraseLeft) / static_cast<double>(PhraseLength);
    PitchTarget = Base * (1.08 - 0.16 * along) * (1.0 + 0.06 * Rng.Gauss());
    if (Pitch == 0.0) Pitch = PitchTarget;
    SylLen = SylLeft = Samples(Rng.Range(0.10, 0.26));
    SylAmp = Rng.Range(0.45, 1.0);
    --PhraseLeft;
  }

  TRandom Rng;
  double Base = 120.0, FormantScale = 1.0;
  double Phase = 0.0, Pitch = 0.0, PitchTarget = 0.0;
  double F1 = 0.0, F2 = 0.0, F1Target = 500.0, F2Target = 1500.0;
  TSvf Formant1, Formant2;
  std::size_t PauseLeft = 0, SylLeft = 0, SylLen = 1, Count = 0;
  int PhraseLeft = 0, PhraseLength = 1;
  double SylAmp = 0.0;
};

// The audience waiting on the tiers: a dozen talkers, heard from a distance.
TStereo MakeMurmur() {
  TStereo bed(kBed);
  for (int k = 0; k < 12; ++k) {
    TTalker talker(0x4D55524D00ull + static_cast<std::uint64_t>(k));
    const double angle = (talker.Pan + 1.0) * 0.25 * kPi;
    const double gl = Cosine(angle), gr = Sine(angle);
    for (std::size_t i = 0; i < kBed; ++i) {
      const double s = talker.Tick();
      bed.L[i] += gl * s;
      bed.R[i] += gr * s;
    }
  }
  TOnePole distanceL(1400.0), distanceR(1400.0);
  for (std::size_t i = 0; i < kBed; ++i) {
    bed.L[i] = distanceL.Low(bed.L[i]);
    bed.R[i] = distanceR.Low(bed.R[i]);
  }
  return FoldIntoLoop(bed);
}

// One cricket chirp: a few short pulses of a pure tone.
TMono CricketChirp(double carrier, int pulses, double pulseSeconds, double gapSeconds) {
  const std::size_t pulse = Samples(pulseSeconds);
  const std::size_t step = Samples(pulseSeconds + gapSeconds);
  TMono s(step * static_cast<std::size_t>(pulses - 1) + pulse, 0.0);
  for (int p = 0; p < pulses; ++p) {
    for (std::size_t j = 0; j < pulse; ++j) {
      const std::size_t at = static_cast<std::size_t>(p) * step + j;
      const double e = Sine(kPi * static_cast<double>(j) / static_cast<double>(pulse));
      const double t = static_cast<double>(at) / kRate;
      s[at] = e * e * (Sine(kTwoPi * carrier * t) + 0.15 * Sine(kTwoPi * 2.0 * carrier * t));
    }
  }
  return s;
}

// Three crickets, each chirping with a period that divides the loop.
TStereo MakeCrickets() {
  struct TCricket {
    int ChirpsPerLoop;
    double Carrier;
    int Pulses;
    double PulseSeconds, GapSeconds, Offset, Pan, Gain;
  };
  const TCricket crickets[] = {
      {40, 4300.0, 3, 0.020, 0.016, 0.11, -0.55, 1.0},
      {54, 4850.0, 4, 0.012, 0.010, 0.23, 0.60, 0.55},
      {35, 3900.0, 3, 0.024, 0.020, 0.37, 0.10, 0.35},
  };
  TStereo loop(kLoop);
  TRandom rng(0x435249434Bull);
  for (const TCricket& c : crickets) {
    const TMono chirp = CricketChirp(c.Carrier, c.Pulses, c.PulseSeconds, c.GapSeconds);
    const std::size_t period = kLoop / static_cast<std::size_t>(c.ChirpsPerLoop);
    for (int k = 0; k < c.ChirpsPerLoop; ++k) {
      const double swell = 0.72 + 0.28 * Sine(kTwoPi * (static_cast<double>(k) / c.ChirpsPerLoop + c.Offset));
      const double gain = c.Gain * swell * rng.Range(0.8, 1.0);
      AddLoopedPanned(loop, Samples(c.Offset) + static_cast<std::size_t>(k) * period, chirp, gain, c.Pan);
    }
  }
  return loop;
}

// A distant cicada: a buzzing band of noise that swells and fades over nine
// seconds, crossing the end of the loop.
TStereo MakeCicada() {
  const double seconds = 9.0;
  const std::size_t n = Samples(seconds);
  TMono s(n, 0.0);
  TRandom rng(0x434943414441ull);
  TSvf band(5600.0, 3.0), upper(7300.0, 4.0);
  for (std::size_t j = 0; j < n; ++j) {
    const double t = static_cast<double>(j) / kRate;
    const double w = rng.Noise();
    band.Tick(w);
    upper.Tick(w);
    const double am = 0.5 + 0.5 * Sine(kTwoPi * 172.0 * t);
    const double env = Sine(kPi * t / seconds);
    s[j] = env * env * am * am * (band.Band + 0.4 * upper.Band);
  }
  TStereo loop(kLoop);
  AddLoopedPanned(loop, Samples(17.0), s, 1.0, 0.4);
  return loop;
}

// One swift's scream: a rough, falling, frequency-modulated whistle.
TMono SwiftScream(TRandom& rng) {
  const double seconds = rng.Range(0.14, 0.32);
  const std::size_t n = Samples(seconds);
  const double f0 = rng.Range(4300.0, 5100.0), f1 = f0 - rng.Range(500.0, 1100.0);
  const double fm = rng.Range(70.0, 120.0), dev = rng.Range(350.0, 700.0);
  TMono s(n, 0.0);
  double phase = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double t = static_cast<double>(j) / kRate;
    const double x = t / seconds;
    phase += kTwoPi * (f0 + (f1 - f0) * x + dev * Sine(kTwoPi * fm * t)) / kRate;
    const double attack = t < 0.012 ? t / 0.012 : 1.0;
    const double env = attack * (1.0 - x) * std::sqrt(1.0 - x);
    s[j] = env * (0.65 + 0.35 * Sine(kTwoPi * 2.3 * fm * t)) * Sine(phase);
  }
  return s;
}

// A band of swifts passing over the theatre, from one side to the other.
void AddSwiftPass(TStereo& loop, TRandom& rng, double startSeconds, double panFrom, double panTo) {
  const int screams = 4 + static_cast<int>(rng.Uniform() * 4.0);
  double t = startSeconds;
  for (int k = 0; k < screams; ++k) {
    const double along = (k + 0.5) / screams;
    const TMono scream = SwiftScream(rng);
    const double gain = (0.35 + 0.65 * Sine(kPi * along)) * rng.Range(0.7, 1.0);
    AddLoopedPanned(loop, Samples(t), scream, gain, panFrom + (panTo - panFrom) * along);
    t += static_cast<double>(scream.size()) / kRate + rng.Range(0.04, 0.35);
  }
}

TStereo MakeSwifts() {
  TStereo loop(kLoop);
  TRandom rng(0x5357494654ull);
  AddSwiftPass(loop, rng, 3.0, -0.8, 0.7);
  AddSwiftPass(loop, rng, 11.4, 0.6, -0.5);
  AddSwiftPass(loop, rng, 22.8, -0.3, 0.8);  // runs on past the end of the loop
  return loop;
}

// A blackbird far off: a few fluted notes and a closing twitter.
TMono BlackbirdPhrase(TRandom& rng) {
  TMono s(Samples(3.5), 0.0);
  std::size_t at = 0;
  auto note = [&](double seconds, double fromHz, double toHz, double gain) {
    const std::size_t n = Samples(seconds);
    double phase = 0.0;
    for (std::size_t j = 0; j < n && at + j < s.size(); ++j) {
      const double x = static_cast<double>(j) / static_cast<double>(n);
      phase += kTwoPi * (fromHz + (toHz - fromHz) * x) / kRate;
      const double env = Sine(kPi * x) * (x < 0.2 ? 1.0 : 1.0 - 0.4 * (x - 0.2));
      s[at + j] += gain * env * (Sine(phase) + 0.12 * Sine(2.0 * phase));
    }
    at += n;
  };
  const int notes = 5 + static_cast<int>(rng.Uniform() * 3.0);
  for (int k = 0; k < notes; ++k) {
    // One draw per statement, so the draws come in a fixed order.
    const double f = rng.Range(1700.0, 2700.0);
    const double seconds = rng.Range(0.12, 0.34);
    const double glide = rng.Range(0.8, 1.25);
    const double gain = rng.Range(0.6, 1.0);
    note(seconds, f, f * glide, gain);
    at += Samples(rng.Range(0.04, 0.12));
  }
  const int twitters = 6 + static_cast<int>(rng.Uniform() * 5.0);
  for (int k = 0; k < twitters; ++k) {
    const double f = rng.Range(3600.0, 5200.0);
    note(0.035, f, f * 0.8, 0.35);
    at += Samples(0.015);
  }
  TOnePole distance(4500.0);
  for (double& v : s) v = distance.Low(v);
  return s;
}

TStereo MakeBlackbird() {
  TStereo loop(kLoop);
  TRandom rng(0x424C41434Bull);
  AddLoopedPanned(loop, Samples(6.8), BlackbirdPhrase(rng), 1.0, -0.6);
  AddLoopedPanned(loop, Samples(16.2), BlackbirdPhrase(rng), 0.8, -0.25);
  return loop;
}

}  // namespace

TStereo MakeAmbience() {
  TStereo mix(kLoop);
  struct TPart {
    TStereo Sound;
    bool ByRms;
    double Db;
  };
  TPart parts[] = {
      {MakeWind(), true, -27.0},     {MakeMurmur(), true, -36.0},  {MakeCrickets(), false, -26.0},
      {MakeCicada(), false, -22.0},  {MakeSwifts(), false, -21.0}, {MakeBlackbird(), false, -23.0},
  };
  for (TPart& p : parts) {
    if (p.ByRms) {
      SetRmsDb(p.Sound, p.Db);
    } else {
      SetPeakDb(p.Sound, p.Db);
    }
    Add(mix, p.Sound);
  }
  return mix;
}

}  // namespace gensounds
