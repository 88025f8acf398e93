// bench_unpack: UnpackScene of a full-scale main scene (58 images, the
// largest 2048 x 2048 x 3, about 77 MB of pixels, 1226 texture nodes in about
// 5.5 MB of scene text) against the least a serial unpacker must do: inflate
// every payload once and parse the scene text once, with zlib (`Reference`,
// the goal's yardstick) and with libdeflate (`ReferenceExact`). Reports the
// times, their ratios (goal: at most 1.2 x `Reference`) and the page faults
// of each, then the resident memory of the unpacked scene against pixels plus
// the parsed scene (goal: at most 1.5). `SceneTextOnly` is the floor: the
// scene text read alone. `NearEqualTextureNodes` unpacks many
// texture nodes of one name whose fields differ (time per node: flat).
#include "platform/LargePageHeap.h"
#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/Tzlib.h"
#include "scene/SceneUnpacking.h"
#include "tools/synth/SyntheticScenario.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoNode.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

TVEChunkList* MainScene = nullptr;
SyntheticSceneStats Stats;

// VmRSS or VmHWM of this process, in bytes.
int64_t ProcStatus(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::stoll(line.substr(length + 1)) * 1024;
    return 0;
}

// Minor page faults of the whole process so far (every thread): each is a
// page touched for the first time.
int64_t MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Reports the page faults of the timed parts, per iteration.
void SetFaults(benchmark::State& state, int64_t faults)
{
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

// Returns freed memory to the system and restarts the peak count.
void Settle()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The scene parsed from the list's scene text, referenced.
SoNode* ParseSceneText(const TVEChunkList& list)
{
    SoNode* scene = nullptr;
    for (int i = 0; i < list.GetCount(); ++i) {
        TVEChunk* chunk = list.GetChunk(i);
        if (chunk->Type != VECHUNK_VRML_SHAPE)
            continue;
        int size = chunk->Size;
        uint8_t* text = InflateBuffer(chunk->Data, size);
        {
            SoInput input;
            input.setBuffer(text, size_t(size));
            SoDB::read(&input, scene);
        }
        delete[] text;
    }
    if (scene)
        scene->ref();
    return scene;
}

// The reference: every payload inflated once, the scene text parsed once,
// one after the other on one thread. `inflate` inflates one image chunk.
// The pixels are held until the scene is released, as the unpacked scene
// holds them (so both touch fresh memory alike).
template <typename Inflate>
void SerialReference(benchmark::State& state, Inflate inflate)
{
    int64_t faults = 0;
    std::vector<std::unique_ptr<uint8_t[]>> images;
    for (auto _ : state) {
        const int64_t before = MinorFaults();
        for (int i = 0; i < MainScene->GetCount(); ++i) {
            TVEChunk* chunk = MainScene->GetChunk(i);
            if (chunk->Type != VECHUNK_IMAGE_RAW_RGBA)
                continue;
            uint8_t* pixels = inflate(*static_cast<TVEChunkImageRawRgba*>(chunk));
            if (!pixels)
                state.SkipWithError("an image does not inflate");
            benchmark::DoNotOptimize(pixels);
            images.emplace_back(pixels);
        }
        SoNode* scene = ParseSceneText(*MainScene);
        if (!scene)
            state.SkipWithError("the scene text does not read");
        faults += MinorFaults() - before;
        state.PauseTiming();
        if (scene)
            scene->unref();
        images.clear();
        state.ResumeTiming();
    }
    SetFaults(state, faults);
}

// With zlib through InflateBuffer, as the payloads were always inflated.
void Reference(benchmark::State& state)
{
    SerialReference(state, [](const TVEChunkImageRawRgba& chunk) {
        int size = chunk.Size;
        return InflateBuffer(chunk.Data, size);
    });
}
BENCHMARK(Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(4);

// With libdeflate through InflateExact, each image into an array of its size.
void ReferenceExact(benchmark::State& state)
{
    SerialReference(state, [](const TVEChunkImageRawRgba& chunk) {
        return InflateExact(chunk.Data, chunk.Size, int64_t(chunk.Width) * chunk.Height * chunk.Components);
    });
}
BENCHMARK(ReferenceExact)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(4);

// The scene text alone, inflated and parsed: the floor of UnpackScene, whose
// image inflation runs beside it.
void SceneTextOnly(benchmark::State& state)
{
    int64_t faults = 0;
    for (auto _ : state) {
        const int64_t before = MinorFaults();
        SoNode* scene = ParseSceneText(*MainScene);
        if (!scene)
            state.SkipWithError("the scene text does not read");
        faults += MinorFaults() - before;
        state.PauseTiming();
        if (scene)
            scene->unref();
        state.ResumeTiming();
    }
    SetFaults(state, faults);
}
BENCHMARK(SceneTextOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(4);

void UnpackFullScaleScene(benchmark::State& state)
{
    int64_t faults = 0;
    for (auto _ : state) {
        const int64_t before = MinorFaults();
        SoNode* scene = UnpackScene(MainScene);
        if (!scene) {
            state.SkipWithError("UnpackScene gave no scene");
            break;
        }
        scene->ref();
        faults += MinorFaults() - before;
        state.PauseTiming();
        scene->unref();
        state.ResumeTiming();
    }
    SetFaults(state, faults);
}
BENCHMARK(UnpackFullScaleScene)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(4);

// A packed list of `nodes` Texture2 nodes that all bear the one image
// chunk's name and differ only in their blend colour, two nodes for each
// colour: half of them become shared instances, half stay their own node.
TVEChunkList* NearEqualNodes(int nodes)
{
    auto* list = new TVEChunkList;
    auto* image = new TVEChunkImageRawRgba;
    image->SetName("VEIMAGE_000000");
    image->Width = 4;
    image->Height = 4;
    image->Components = 3;
    const uint8_t pixels[48] = {};
    int size = sizeof pixels;
    image->Data = DeflateBuffer(pixels, size);
    image->Size = size;
    list->AddChunk(image);

    std::string text = "#Inventor V2.1 ascii\n\nSeparator {\n";
    const int colours = nodes / 2 > 0 ? nodes / 2 : 1;
    for (int i = 0; i < nodes; ++i)
        text += "  DEF VEIMAGE_000000 Texture2 { filename \"\" blendColor " +
                std::to_string(double(i % colours) / colours) + " 0 0 }\n  Cube {}\n";
    text += "}\n";
    auto* scene = new TVEChunkVrmlShape;
    size = static_cast<int>(text.size());
    scene->Data = DeflateBuffer(reinterpret_cast<const uint8_t*>(text.data()), size);
    scene->Size = size;
    list->AddChunk(scene);
    return list;
}

// UnpackScene of many texture nodes of one name whose fields differ: the
// time per node should stay flat as the count grows.
void NearEqualTextureNodes(benchmark::State& state)
{
    std::unique_ptr<TVEChunkList> list(NearEqualNodes(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        SoNode* scene = UnpackScene(list.get());
        if (!scene) {
            state.SkipWithError("UnpackScene gave no scene");
            break;
        }
        scene->ref();
        state.PauseTiming();
        scene->unref();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(NearEqualTextureNodes)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the real time per iteration of every run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> RealMilliseconds;
    std::map<std::string, double> CpuMilliseconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.iterations > 0) {
                const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
                RealMilliseconds[name] = run.GetAdjustedRealTime();
                CpuMilliseconds[name] = run.GetAdjustedCPUTime();
            }
    }
};

void ReportMemory()
{
    const double mb = 1e6;
    // The parsed scene alone.
    Settle();
    int64_t before = ProcStatus("VmRSS");
    SoNode* parsed = ParseSceneText(*MainScene);
    const int64_t sceneBytes = ProcStatus("VmRSS") - before;
    parsed->unref();

    // The unpacked scene, held as the viewer holds it, and the peak while
    // unpacking.
    Settle();
    before = ProcStatus("VmRSS");
    if (ProcStatus("VmHWM") - before > (1 << 20))
        std::printf("  (the peak counter could not be reset: the peak below is the process's)\n");
    SoNode* unpacked = UnpackScene(MainScene);
    unpacked->ref();
    const int64_t heldBytes = ProcStatus("VmRSS") - before;
    const int64_t peakBytes = ProcStatus("VmHWM") - before;
    unpacked->unref();

    const double budget = double(Stats.PixelBytes + sceneBytes);
    std::printf("\nMemory (resident, MB = 10^6 bytes)\n");
    std::printf("  pixels                         %8.1f MB\n", Stats.PixelBytes / mb);
    std::printf("  parsed scene (text read)       %8.1f MB\n", sceneBytes / mb);
    std::printf("  unpacked scene, held           %8.1f MB  = %.2f x (pixels + scene)  goal <= 1.5\n",
                heldBytes / mb, heldBytes / budget);
    std::printf("  peak while unpacking           %8.1f MB  = %.2f x (pixels + scene)\n", peakBytes / mb,
                peakBytes / budget);
    std::printf("  process resident peak since the unpack began %.1f MB (the packed list: %.1f MB)\n",
                ProcStatus("VmHWM") / mb, Stats.CompressedBytes / mb);
}

}  // namespace

int main(int argc, char** argv)
{
    // Measured as the viewer runs: with its allocator settings (set
    // GLIBC_TUNABLES=glibc.malloc.hugetlb=0 to measure without them).
    RestartWithLargePageHeap(argv);
    benchmark::Initialize(&argc, argv);
    SoDB::init();

    const auto start = std::chrono::steady_clock::now();
    MainScene = new TVEChunkList;
    Stats = MakeFullScaleMainScene(*MainScene);
    const double generated = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Full-scale main scene (generated in %.1f s): %d images, %d texture nodes, %.1f MB of pixels, "
                "%.2f MB of scene text, %.1f MB packed\n",
                generated, Stats.Images, Stats.TextureNodes, Stats.PixelBytes / 1e6, Stats.TextBytes / 1e6,
                Stats.CompressedBytes / 1e6);

    ReportMemory();

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Wall time counts what the user waits for. CPU time (of every thread of
    // the process) is steadier on a machine that other work shares, but
    // counts the work, not the wait: parallel inflation lowers the wall time
    // only.
    for (auto* times : {&reporter.RealMilliseconds, &reporter.CpuMilliseconds}) {
        const char* kind = times == &reporter.RealMilliseconds ? "wall" : "CPU";
        const double unpack = (*times)["UnpackFullScaleScene"];
        for (const char* reference : {"Reference", "ReferenceExact"}) {
            const double ref = (*times)[reference];
            if (ref > 0 && unpack > 0)
                std::printf("\nUnpackScene %.0f ms against %s %.0f ms (%s time): %.2f x%s", unpack, reference, ref,
                            kind, unpack / ref, std::string(reference) == "Reference" ? "  goal <= 1.2" : "");
        }
    }
    std::printf("\n");
    delete MainScene;
    benchmark::Shutdown();
    return 0;
}
