// bench_startup: how long the viewer takes from construction of its main
// window over a full-scale scenario to its first textured frame, how much
// memory it then holds, and how long a steady frame takes, beside the
// reference: inflating every payload of the container serially with zlib
// plus parsing the main scene's text once. Goal: first frame within 1.5 x
// the reference. A breakdown times each step of a start-up on its own, with
// the page faults it takes (fresh pages are expensive on some machines).
//
// The scenario is generated (tools/synth), registered as IDR_USERDATA, and
// assembled by the main window's own start-up (FormCreate, LoadScenario).
// Frames are drawn off-screen (EGL, no display) at 1024 x 742 from
// position 1. The window needs an X display; without one the program runs
// itself again under xvfb-run. Like the viewer, the program runs with the
// allocator's large-page settings (platform/LargePageHeap.h); set
// GLIBC_TUNABLES=glibc.malloc.hugetlb=0 to measure without them.
#include "app/TFormMain.h"
#include "container/TVESerializer.h"
#include "container/Tzlib.h"
#include "platform/LargePageHeap.h"
#include "platform/Resources.h"
#include "scene/MipmappedTexture.h"
#include "scene/SafeSceneRead.h"
#include "scene/SceneUnpacking.h"
#include "viewer/Scenario.h"
#include "viewer/Snapshot.h"
#include "tools/synth/SyntheticScenario.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <QApplication>
#include <QOpenGLContext>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// Access to the main window's scene and viewpoints.
struct TFormMainInspector {
    explicit TFormMainInspector(TFormMain& form) : Form(form) {}
    TFormMain& Form;
    SoSeparator* SceneRoot() const { return Form.SceneRoot; }
    SbVec3f Eye() const { return Form.Viewpoints[0]; }
    SbVec3f Target() const { return Form.Viewpoints[1]; }
};

namespace {

constexpr int FrameWidth = 1024;
constexpr int FrameHeight = 742;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Resident memory of the process in MB.
double ResidentMB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Minor page faults of the process so far (all threads).
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// One step of the breakdown: its wall time and page faults, reported as
// counters "<name>_ms" and "<name>_kfaults".
class TStep {
public:
    TStep(benchmark::State& state, const char* name) : State(state), Name(name) {}
    ~TStep()
    {
        State.counters[Name + "_ms"] = 1000.0 * Seconds(Start);
        State.counters[Name + "_kfaults"] = double(MinorFaults() - Faults) / 1000.0;
    }

private:
    benchmark::State& State;
    std::string Name;
    Clock::time_point Start = Clock::now();
    long Faults = MinorFaults();
};

// The generated container, made once.
const std::vector<uint8_t>& Container()
{
    static std::vector<uint8_t> bytes = [] {
        int64_t size = 0;
        std::unique_ptr<uint8_t[]> data(MakeFullScaleContainer(size));
        return std::vector<uint8_t>(data.get(), data.get() + size);
    }();
    return bytes;
}

// The share of pixels that are neither black nor grey: a textured frame.
double ColouredShare(const snapshot::TPicture& image)
{
    size_t coloured = 0;
    for (size_t i = 0; i + 3 < image.Pixels.size(); i += 4) {
        int r = image.Pixels[i], g = image.Pixels[i + 1], b = image.Pixels[i + 2];
        int high = std::max(r, std::max(g, b)), low = std::min(r, std::min(g, b));
        if (high - low > 12)
            ++coloured;
    }
    return double(coloured) / double(image.Width * image.Height);
}

// Figures kept for the summary line.
double ReferenceSeconds = 0;
double FirstFrameSeconds = 0;

// Inflates every payload of the container once and parses the main scene's
// text once: the least work any start-up from this container must do.
void BM_Reference_InflateAllAndParseText(benchmark::State& state)
{
    const std::vector<uint8_t>& container = Container();
    for (auto _ : state) {
        auto start = Clock::now();
        TVESerializer serializer;
        serializer.ReadFromMemory(container.data(), int64_t(container.size()));
        int64_t inflated = 0;
        std::vector<uint8_t> sceneText;
        for (int l = 0; l < serializer.GetCount(); ++l) {
            TVEChunkList* list = serializer.GetList(l);
            for (int c = 0; c < list->GetCount(); ++c) {
                TVEChunk* chunk = list->GetChunk(c);
                int size = chunk->Size;
                std::unique_ptr<uint8_t[]> bytes(InflateBuffer(chunk->Data, size));
                inflated += size;
                if (chunk->Type == VECHUNK_VRML_SHAPE && std::strcmp(list->Name, "mainscene") == 0)
                    sceneText.assign(bytes.get(), bytes.get() + size);
            }
        }
        SoInput input;
        input.setBuffer(sceneText.data(), sceneText.size());
        SoSeparator* scene = SoDB::readAll(&input);
        if (!scene)
            state.SkipWithError("the generated scene text does not parse");
        else {
            scene->ref();
            scene->unref();
        }
        double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        ReferenceSeconds = ReferenceSeconds == 0 ? seconds : std::min(ReferenceSeconds, seconds);
        state.counters["inflated_MB"] = double(inflated) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_Reference_InflateAllAndParseText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The main window's start-up over the container, then the first frame.
void BM_Startup_FirstTexturedFrame(benchmark::State& state)
{
    const std::vector<uint8_t>& container = Container();
    platform::RegisterResource("IDR_USERDATA", container.data(), container.size());
    for (auto _ : state) {
        auto start = Clock::now();
        auto form = std::make_unique<TFormMain>();
        TFormMainInspector inspect(*form);
        double windowSeconds = Seconds(start);
        // The window's GL context is let go first: a thread holds the
        // contexts of one window system at a time.
        if (QOpenGLContext* current = QOpenGLContext::currentContext())
            current->doneCurrent();
        snapshot::TRenderer renderer(FrameWidth, FrameHeight);
        SoSeparator* root =
            snapshot::NewViewerRoot(inspect.SceneRoot(), inspect.Eye(), inspect.Target(), FrameWidth, FrameHeight);
        root->ref();
        snapshot::TPicture frame;
        bool drawn = renderer.Render(root, frame);
        double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        if (!drawn)
            state.SkipWithError(("no off-screen GL context: " + renderer.Error()).c_str());
        FirstFrameSeconds = FirstFrameSeconds == 0 ? seconds : std::min(FirstFrameSeconds, seconds);
        state.counters["window_and_scene_s"] = windowSeconds;
        state.counters["coloured_share"] = ColouredShare(frame);
        state.counters["resident_MB"] = ResidentMB();

        // Steady frames of the same scene.
        const int frames = 5;
        auto steady = Clock::now();
        for (int i = 0; i < frames; ++i)
            renderer.Render(root, frame);
        state.counters["steady_frame_ms"] = 1000.0 * Seconds(steady) / frames;
        // Drawing programs compiled in the first frames stay with the renderer.
        state.counters["resident_after_steady_MB"] = ResidentMB();
        root->unref();
    }
    platform::UnregisterResource("IDR_USERDATA");
}
BENCHMARK(BM_Startup_FirstTexturedFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A quad with a 2 x 2 texture, lit and blended as the scene is (and made as
// the scene's textures are): drawing it first makes the renderer compile the
// programs that textured drawing needs.
SoSeparator* NewSmallTexturedScene()
{
    auto* root = new SoSeparator;
    auto* texture = new TMipmappedTexture2;
    const uint8_t pixels[2 * 2 * 3] = {200, 40, 40, 40, 200, 40, 40, 40, 200, 200, 200, 40};
    texture->image.setValue(SbVec2s(2, 2), 3, pixels);
    root->addChild(texture);
    auto* coordinates = new SoCoordinate3;
    const SbVec3f corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    coordinates->point.setValues(0, 4, corners);
    root->addChild(coordinates);
    root->addChild(new SoFaceSet);
    return root;
}

// The first frames of `scene` in a new renderer: the context, the programs
// (a small textured scene drawn first), then the scene itself with its
// textures made, then a steady frame. With `mipmaps` false the textures are
// made below the texture quality at which mipmaps are built.
void FirstFrames(benchmark::State& state, SoSeparator* scene, bool mipmaps, const std::string& prefix)
{
    auto* root = new SoSeparator;
    root->ref();
    if (!mipmaps) {
        auto* complexity = new SoComplexity;
        complexity->textureQuality.setValue(0.4f);
        root->addChild(complexity);
    }
    auto* which = new SoSwitch;
    which->addChild(NewSmallTexturedScene());
    which->addChild(scene);
    root->addChild(which);
    SoSeparator* viewed =
        snapshot::NewViewerRoot(root, scenario::PositionEye(0), scenario::PositionTarget(0), FrameWidth, FrameHeight);
    viewed->ref();
    snapshot::TPicture frame;
    std::unique_ptr<snapshot::TRenderer> renderer;
    {
        TStep step(state, (prefix + "context").c_str());
        renderer = std::make_unique<snapshot::TRenderer>(FrameWidth, FrameHeight);
    }
    if (!renderer->IsValid()) {
        state.SkipWithError(("no off-screen GL context: " + renderer->Error()).c_str());
    } else {
        which->whichChild.setValue(0);
        {
            TStep step(state, (prefix + "programs").c_str());
            renderer->Render(viewed, frame);
        }
        which->whichChild.setValue(1);
        {
            TStep step(state, (prefix + "textures_and_frame").c_str());
            renderer->Render(viewed, frame);
        }
        {
            TStep step(state, (prefix + "steady_frame").c_str());
            renderer->Render(viewed, frame);
        }
    }
    viewed->unref();
    root->unref();
}

// Each step of a start-up from the container on its own, in the order the
// viewer takes them, with the serial reference's steps beside them.
void BM_Breakdown(benchmark::State& state)
{
    const std::vector<uint8_t>& container = Container();
    for (auto _ : state) {
        // The reference's steps: serial inflation with zlib, the text parsed.
        {
            TVESerializer serializer;
            serializer.ReadFromMemory(container.data(), int64_t(container.size()));
            std::vector<std::unique_ptr<uint8_t[]>> inflated;
            TStep step(state, "ref_inflate_all_zlib");
            for (int l = 0; l < serializer.GetCount(); ++l)
                for (int c = 0; c < serializer.GetList(l)->GetCount(); ++c) {
                    TVEChunk* chunk = serializer.GetList(l)->GetChunk(c);
                    int size = chunk->Size;
                    inflated.emplace_back(InflateBuffer(chunk->Data, size));
                }
        }

        // The viewer's steps.
        auto serializer = std::make_unique<TVESerializer>();
        {
            TStep step(state, "container_read");
            serializer->ReadFromMemory(container.data(), int64_t(container.size()));
        }
        TVEChunkList* mainList = serializer->FindList("mainscene");
        if (!mainList) {
            state.SkipWithError("the generated container has no main scene");
            break;
        }
        {
            TStep step(state, "scene_text_read");
            if (SoNode* text = ReadLastSceneText(*mainList))
                text->unref();
        }
        SoNode* mainScene = nullptr;
        {
            TStep step(state, "unpack_main_scene");
            mainScene = UnpackScene(mainList);
        }
        if (mainScene) {
            mainScene->ref();
            mainScene->unref();
        }
        SoSwitch* maps = nullptr;
        SoSeparator* scene = nullptr;
        {
            TStep step(state, "assemble_scene");
            scene = scenario::AssembleScene(*serializer, maps);
            scene->ref();
        }
        {
            TStep step(state, "load_sounds");
            uint8_t* sounds[scenario::SoundCount] = {};
            scenario::LoadSounds(*serializer, sounds);
            for (uint8_t* sound : sounds)
                delete[] sound;
        }
        serializer.reset();
        {
            // The window and its viewer over no scenario at all.
            TStep step(state, "window_and_viewer");
            auto form = std::make_unique<TFormMain>();
            if (QOpenGLContext* current = QOpenGLContext::currentContext())
                current->doneCurrent();
        }
        FirstFrames(state, scene, false, "nomip_");
        FirstFrames(state, scene, true, "");
        scene->unref();
    }
}
BENCHMARK(BM_Breakdown)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    RestartWithLargePageHeap(argv);
    // A display is needed for the windows and GL contexts.
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && !std::getenv("TALLIVOR_BENCH_UNDER_XVFB")) {
        setenv("TALLIVOR_BENCH_UNDER_XVFB", "1", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                   const_cast<char*>("-screen 0 1280x1024x24")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    QApplication application(argc, argv);
    SoDB::init();
    benchmark::Initialize(&argc, argv);
    Container();  // generated before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ReferenceSeconds > 0 && FirstFrameSeconds > 0)
        std::printf("first textured frame %.3f s, reference %.3f s: %.2f x the reference (goal <= 1.5)\n",
                    FirstFrameSeconds, ReferenceSeconds, FirstFrameSeconds / ReferenceSeconds);
    return 0;
}
