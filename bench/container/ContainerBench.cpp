// Throughput of the scenario container at full scale (about 85 MB, shaped like
// the shipped scenario): writing it to memory, reading it back, and inflating
// its big payloads (with zlib through InflateBuffer, and with libdeflate
// through InflateExact where the length is known). Each benchmark times, in
// the same loop and on the same bytes, a reference: a plain memcpy into a new
// array for writing and reading, zlib's own uncompress into a new array for
// inflating. The counters give both rates and their ratio (1.0 = as fast as
// the reference), and the minor page faults per iteration of each (a page
// touched for the first time; fresh pages are costly on some machines).
#include "platform/LargePageHeap.h"
#include "container/TVESerializer.h"
#include "container/Tzlib.h"
#include "tools/synth/SyntheticScenario.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Payload {
    const uint8_t* Data;
    int Size;
    int64_t InflatedSize;
};

// The container, built once, and the payloads worth inflating.
struct Scenario {
    uint8_t* Bytes = nullptr;
    int64_t Size = 0;
    std::unique_ptr<TVESerializer> Read;
    std::vector<Payload> BigPayloads;
    int64_t CompressedTotal = 0;
    int64_t InflatedTotal = 0;
};

// A payload is "big" from 1 MB inflated: the sounds, the large textures and
// the scene text.
constexpr int64_t BigPayloadBytes = 1 << 20;

Scenario& TheScenario()
{
    static Scenario s = [] {
        Scenario r;
        r.Bytes = MakeFullScaleContainer(r.Size);
        r.Read.reset(new TVESerializer);
        if (r.Read->ReadFromMemory(r.Bytes, r.Size) != r.Size) {
            std::fprintf(stderr, "bench_container: the synthetic container does not read back whole\n");
            std::exit(1);
        }
        for (int l = 0; l < r.Read->GetCount(); ++l) {
            TVEChunkList* list = r.Read->GetList(l);
            for (int c = 0; c < list->GetCount(); ++c) {
                TVEChunk* chunk = list->GetChunk(c);
                if (!chunk->Data || chunk->Size <= 0)
                    continue;
                int size = chunk->Size;
                uint8_t* inflated = InflateBuffer(chunk->Data, size);
                delete[] inflated;
                if (size >= BigPayloadBytes) {
                    r.BigPayloads.push_back({chunk->Data, chunk->Size, size});
                    r.CompressedTotal += chunk->Size;
                    r.InflatedTotal += size;
                }
            }
        }
        return r;
    }();
    return s;
}

// Minor page faults of the process so far: each is a page touched for the
// first time (fresh memory is what costs on some machines).
int64_t MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Page faults per iteration of the operation and of its reference.
void SetFaults(benchmark::State& state, int64_t opFaults, int64_t refFaults)
{
    state.counters["faults"] = benchmark::Counter(double(opFaults), benchmark::Counter::kAvgIterations);
    state.counters["ref_faults"] = benchmark::Counter(double(refFaults), benchmark::Counter::kAvgIterations);
}

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The reference for moving `size` bytes once: a fresh array and a memcpy.
// Adds its page faults to `faults`.
double TimedMemcpy(const uint8_t* source, int64_t size, int64_t& faults)
{
    const int64_t before = MinorFaults();
    const auto t0 = Clock::now();
    uint8_t* copy = new uint8_t[size];
    std::memcpy(copy, source, static_cast<size_t>(size));
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    faults += MinorFaults() - before;
    delete[] copy;
    return Seconds(t0, t1);
}

void SetRates(benchmark::State& state, double bytes, double opSeconds, double refSeconds, const char* refName)
{
    const double mb = bytes * static_cast<double>(state.iterations()) / 1e6;
    const double op = mb / opSeconds, ref = mb / refSeconds;
    state.counters["MB/s"] = op;
    state.counters[std::string(refName) + "_MB/s"] = ref;
    state.counters["ratio"] = op / ref;
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_WriteToMemory(benchmark::State& state)
{
    Scenario& s = TheScenario();
    double opSeconds = 0, refSeconds = 0;
    int64_t opFaults = 0, refFaults = 0;
    for (auto _ : state) {
        const int64_t before = MinorFaults();
        const auto t0 = Clock::now();
        uint8_t* image = nullptr;
        int64_t size = 0;
        const int64_t written = s.Read->WriteToMemory(image, size);
        benchmark::DoNotOptimize(image);
        const auto t1 = Clock::now();
        opFaults += MinorFaults() - before;
        if (written != s.Size)
            state.SkipWithError("WriteToMemory did not write the whole container");
        delete[] image;
        const double op = Seconds(t0, t1);
        opSeconds += op;
        refSeconds += TimedMemcpy(s.Bytes, s.Size, refFaults);
        state.SetIterationTime(op);
    }
    SetRates(state, static_cast<double>(s.Size), opSeconds, refSeconds, "memcpy");
    SetFaults(state, opFaults, refFaults);
}

void BM_ReadFromMemory(benchmark::State& state)
{
    Scenario& s = TheScenario();
    double opSeconds = 0, refSeconds = 0;
    int64_t opFaults = 0, refFaults = 0;
    for (auto _ : state) {
        const int64_t before = MinorFaults();
        const auto t0 = Clock::now();
        std::unique_ptr<TVESerializer> serializer(new TVESerializer);
        const int64_t consumed = serializer->ReadFromMemory(s.Bytes, s.Size);
        benchmark::DoNotOptimize(serializer.get());
        const auto t1 = Clock::now();
        opFaults += MinorFaults() - before;
        if (consumed != s.Size)
            state.SkipWithError("ReadFromMemory did not read the whole container");
        serializer.reset();
        const double op = Seconds(t0, t1);
        opSeconds += op;
        refSeconds += TimedMemcpy(s.Bytes, s.Size, refFaults);
        state.SetIterationTime(op);
    }
    SetRates(state, static_cast<double>(s.Size), opSeconds, refSeconds, "memcpy");
    SetFaults(state, opFaults, refFaults);
}

// zlib's own one-call inflation of `p` into a fresh array of the known
// size: the reference of the inflation benchmarks. Adds its page faults.
double TimedUncompress(benchmark::State& state, const Payload& p, int64_t& faults)
{
    const int64_t before = MinorFaults();
    const auto r0 = Clock::now();
    uint8_t* out = new uint8_t[p.InflatedSize];
    uLongf outLen = static_cast<uLongf>(p.InflatedSize);
    const int rc = uncompress(out, &outLen, p.Data, static_cast<uLong>(p.Size));
    benchmark::DoNotOptimize(out);
    const auto r1 = Clock::now();
    faults += MinorFaults() - before;
    if (rc != Z_OK || static_cast<int64_t>(outLen) != p.InflatedSize)
        state.SkipWithError("uncompress failed");
    delete[] out;
    return Seconds(r0, r1);
}

// Times `inflate` (which returns a new array of the payload's inflated
// length, or null) on every big payload against uncompress.
template <typename Inflate>
void InflateBigPayloads(benchmark::State& state, Inflate inflate)
{
    Scenario& s = TheScenario();
    double opSeconds = 0, refSeconds = 0;
    int64_t opFaults = 0, refFaults = 0;
    for (auto _ : state) {
        double op = 0;
        for (const Payload& p : s.BigPayloads) {
            const int64_t before = MinorFaults();
            const auto t0 = Clock::now();
            uint8_t* inflated = inflate(p);
            benchmark::DoNotOptimize(inflated);
            const auto t1 = Clock::now();
            opFaults += MinorFaults() - before;
            if (!inflated)
                state.SkipWithError("a payload did not inflate to its length");
            delete[] inflated;
            op += Seconds(t0, t1);
            refSeconds += TimedUncompress(state, p, refFaults);
        }
        opSeconds += op;
        state.SetIterationTime(op);
    }
    SetRates(state, static_cast<double>(s.InflatedTotal), opSeconds, refSeconds, "uncompress");
    SetFaults(state, opFaults, refFaults);
}

// zlib through the memory streams, the inflated length learnt by inflating.
void BM_InflateBuffer(benchmark::State& state)
{
    InflateBigPayloads(state, [](const Payload& p) -> uint8_t* {
        int size = p.Size;
        uint8_t* inflated = InflateBuffer(p.Data, size);
        if (size != p.InflatedSize) {
            delete[] inflated;
            return nullptr;
        }
        return inflated;
    });
}

// libdeflate straight into an array of the known length.
void BM_InflateExact(benchmark::State& state)
{
    InflateBigPayloads(state, [](const Payload& p) { return InflateExact(p.Data, p.Size, p.InflatedSize); });
}

BENCHMARK(BM_WriteToMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFromMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InflateBuffer)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InflateExact)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    // Measured as the viewer runs: with its allocator settings (set
    // GLIBC_TUNABLES=glibc.malloc.hugetlb=0 to measure without them).
    RestartWithLargePageHeap(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const auto t0 = Clock::now();
    Scenario& s = TheScenario();
    std::fprintf(stderr,
                 "Synthetic container: %lld bytes, %d lists; %zu big payloads: %lld bytes stored, %lld inflated "
                 "(built in %.1f s)\n",
                 static_cast<long long>(s.Size), s.Read->GetCount(), s.BigPayloads.size(),
                 static_cast<long long>(s.CompressedTotal), static_cast<long long>(s.InflatedTotal),
                 Seconds(t0, Clock::now()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete[] s.Bytes;
    return 0;
}
