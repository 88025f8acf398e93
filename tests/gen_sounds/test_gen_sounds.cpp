// The scenario's sounds under resources/sounds: gen_sounds reproduces them
// byte for byte, and each is a well-formed 16-bit PCM WAV file that plays in
// a loop without a click.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<unsigned char>;

TBytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path Committed(const std::string& name) { return fs::path(COMMITTED_SOUNDS_DIR) / name; }

// A fresh, empty directory under the system's temporary folder, removed with
// everything in it when the object goes.
class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (fs::temp_directory_path() / "gen_sounds_XXXXXX").string();
    if (mkdtemp(pattern.data())) Path = pattern;
  }
  ~TTempDir() {
    std::error_code ec;
    if (!Path.empty()) fs::remove_all(Path, ec);
  }
  fs::path Path;
};

// Runs gen_sounds with one argument; returns its exit status, or -1.
int RunGenerator(const fs::path& dir) {
  const std::string command = std::string("'") + GEN_SOUNDS_EXE + "' '" + dir.string() + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

std::uint32_t U16(const TBytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t U32(const TBytes& b, std::size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }
bool TagAt(const TBytes& b, std::size_t at, const char* tag) {
  return at + 4 <= b.size() && std::string(b.begin() + at, b.begin() + at + 4) == tag;
}

// What a WAV file says about itself; Error is empty when it is well formed.
struct TWav {
  std::string Error;
  std::uint32_t Format = 0, Channels = 0, Rate = 0, ByteRate = 0, BlockAlign = 0, Bits = 0;
  std::size_t DataAt = 0, DataBytes = 0;
  double Seconds() const { return ByteRate ? static_cast<double>(DataBytes) / ByteRate : 0.0; }
  // Sample `frame` of channel `ch` (16-bit files only).
  int Sample(const TBytes& b, std::size_t frame, std::uint32_t ch) const {
    return static_cast<std::int16_t>(U16(b, DataAt + frame * BlockAlign + ch * 2));
  }
  std::size_t Frames() const { return BlockAlign ? DataBytes / BlockAlign : 0; }
};

// Reads a RIFF/WAVE image chunk by chunk, checking every length against the
// bytes that are there.
TWav ParseWav(const TBytes& b) {
  TWav w;
  // RIFF header: "RIFF", the size of what follows, "WAVE".
  if (!TagAt(b, 0, "RIFF") || !TagAt(b, 8, "WAVE")) return w.Error = "not a RIFF/WAVE file", w;
  if (U32(b, 4) != b.size() - 8) return w.Error = "RIFF size does not match the file size", w;
  bool haveFmt = false, haveData = false;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::uint64_t size = U32(b, at + 4);
    const std::size_t body = at + 8;
    if (body + size > b.size()) return w.Error = "a chunk runs past the end of the file", w;
    if (TagAt(b, at, "fmt ")) {
      if (size < 16) return w.Error = "fmt chunk too short", w;
      w.Format = U16(b, body);
      w.Channels = U16(b, body + 2);
      w.Rate = U32(b, body + 4);
      w.ByteRate = U32(b, body + 8);
      w.BlockAlign = U16(b, body + 12);
      w.Bits = U16(b, body + 14);
      haveFmt = true;
    } else if (TagAt(b, at, "data")) {
      w.DataAt = body;
      w.DataBytes = static_cast<std::size_t>(size);
      haveData = true;
    }
    at = body + static_cast<std::size_t>(size) + (size & 1);
  }
  if (at != b.size()) return w.Error = "trailing bytes after the last chunk", w;
  if (!haveFmt || !haveData) return w.Error = "fmt or data chunk missing", w;
  if (w.Format != 1) return w.Error = "not PCM (format 1)", w;
  if (w.Bits != 16) return w.Error = "not 16 bits per sample", w;
  if (w.Channels != 1 && w.Channels != 2) return w.Error = "not mono or stereo", w;
  if (w.BlockAlign != w.Channels * 2) return w.Error = "block align does not match the channels", w;
  if (w.ByteRate != w.Rate * w.BlockAlign) return w.Error = "byte rate does not match rate x block align", w;
  if (w.DataBytes % w.BlockAlign != 0) return w.Error = "data is not a whole number of frames", w;
  return w;
}

struct TSoundCase {
  const char* Name;
  double MinSeconds, MaxSeconds;
};

const TSoundCase kSounds[] = {
    {"Default.wav", 20.0, 40.0}, {"Pos_01.wav", 10.0, 20.0}, {"Pos_02.wav", 10.0, 20.0},
    {"Pos_03.wav", 10.0, 20.0},  {"Pos_04.wav", 10.0, 20.0},
};

double ChannelRms(const TBytes& b, const TWav& w, std::uint32_t c, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t f = from; f < to; ++f) sum += static_cast<double>(w.Sample(b, f, c)) * w.Sample(b, f, c);
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

double Rms(const TBytes& b, const TWav& w) {
  double sum = 0.0;
  for (std::size_t f = 0; f < w.Frames(); ++f)
    for (std::uint32_t c = 0; c < w.Channels; ++c) sum += static_cast<double>(w.Sample(b, f, c)) * w.Sample(b, f, c);
  return std::sqrt(sum / static_cast<double>(w.Frames() * w.Channels));
}

TEST(GenSounds, ReproducesTheCommittedSoundsByteForByte) {
  TTempDir out;
  ASSERT_FALSE(out.Path.empty()) << "cannot make a temporary directory";
  ASSERT_EQ(RunGenerator(out.Path), 0) << "gen_sounds failed";
  for (const TSoundCase& s : kSounds) {
    const TBytes made = ReadFile(out.Path / s.Name);
    const TBytes committed = ReadFile(Committed(s.Name));
    ASSERT_FALSE(committed.empty()) << s.Name << " is missing from resources/sounds";
    ASSERT_EQ(made.size(), committed.size()) << s.Name << ": gen_sounds made a file of another size";
    std::size_t first = 0;
    while (first < made.size() && made[first] == committed[first]) ++first;
    EXPECT_EQ(first, made.size()) << s.Name << ": gen_sounds output differs from the committed file at byte "
                                  << first << "; regenerate with `gen_sounds resources/sounds`";
  }
}

TEST(GenSounds, FailsWhenTheOutputDirectoryCannotBeMade) {
  TTempDir tmp;
  ASSERT_FALSE(tmp.Path.empty());
  const fs::path file = tmp.Path / "plain_file";
  std::ofstream(file) << "x";
  EXPECT_NE(RunGenerator(file / "sounds"), 0) << "a directory under a plain file cannot be made";
  EXPECT_FALSE(fs::exists(file / "sounds" / "Default.wav"));
}

TEST(CommittedSounds, AreWellFormedPcmWavWithinTheirDurations) {
  for (const TSoundCase& s : kSounds) {
    const TBytes b = ReadFile(Committed(s.Name));
    const TWav w = ParseWav(b);
    EXPECT_EQ(w.Error, "") << s.Name;
    if (!w.Error.empty()) continue;
    EXPECT_GE(w.Seconds(), s.MinSeconds) << s.Name;
    EXPECT_LE(w.Seconds(), s.MaxSeconds) << s.Name;
  }
}

// A loop clicks where its last sample jumps to its first. The performances
// must meet at silence; the ambience, which never falls silent, must step from
// its end to its start no further than it steps between neighbouring samples
// almost everywhere else (the 99.9th percentile of its steps), and keep its
// level up to both ends.
TEST(CommittedSounds, NeverClipAndLoopWithoutAClick) {
  for (const TSoundCase& s : kSounds) {
    const TBytes b = ReadFile(Committed(s.Name));
    const TWav w = ParseWav(b);
    ASSERT_EQ(w.Error, "") << s.Name;
    const std::size_t n = w.Frames();
    ASSERT_GT(n, 1000u) << s.Name;
    const bool meetsAtSilence = std::string(s.Name) != "Default.wav";
    for (std::uint32_t c = 0; c < w.Channels; ++c) {
      int peak = 0;
      std::vector<int> steps;
      steps.reserve(n);
      for (std::size_t f = 0; f < n; ++f) {
        peak = std::max(peak, std::abs(w.Sample(b, f, c)));
        if (f > 0) steps.push_back(std::abs(w.Sample(b, f, c) - w.Sample(b, f - 1, c)));
      }
      EXPECT_LT(peak, 32767) << s.Name << " channel " << c << " reaches full scale (clipped)";
      const int first = w.Sample(b, 0, c), last = w.Sample(b, n - 1, c);
      if (meetsAtSilence) {
        EXPECT_LE(std::abs(first), 64) << s.Name << " channel " << c << " does not start in silence";
        EXPECT_LE(std::abs(last), 64) << s.Name << " channel " << c << " does not end in silence";
      } else {
        std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
        const int usualStep = steps[steps.size() * 999 / 1000];
        EXPECT_LE(std::abs(first - last), usualStep)
            << s.Name << " channel " << c << ": the jump from the last sample to the first is a click";
        // Nor does it fade out and in around the loop point: that is a gap.
        const std::size_t half = w.Rate / 2;
        const double whole = ChannelRms(b, w, c, 0, n);
        EXPECT_GT(ChannelRms(b, w, c, 0, half), 0.5 * whole) << s.Name << " channel " << c << " fades in";
        EXPECT_GT(ChannelRms(b, w, c, n - half, n), 0.5 * whole) << s.Name << " channel " << c << " fades out";
      }
    }
  }
}

TEST(CommittedSounds, PositionsSoundDifferentAndFadeWithDistance) {
  // From the stage (0, 11, 4): position 2 is 19.2 m away, 3 is 21.4 m, 4 is
  // 26.5 m, 1 is 49.4 m.
  const char* byDistance[] = {"Pos_02.wav", "Pos_03.wav", "Pos_04.wav", "Pos_01.wav"};
  double previous = 1e9;
  TBytes previousData;
  for (const char* name : byDistance) {
    const TBytes b = ReadFile(Committed(name));
    const TWav w = ParseWav(b);
    ASSERT_EQ(w.Error, "") << name;
    const double rms = Rms(b, w);
    EXPECT_LT(rms, previous) << name << " is not quieter than the nearer position before it";
    previous = rms;
    const TBytes data(b.begin() + w.DataAt, b.begin() + w.DataAt + w.DataBytes);
    EXPECT_NE(data, previousData) << name << " sounds the same as the position before it";
    previousData = data;
  }
}

}  // namespace
