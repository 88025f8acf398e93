// render_views: pictures of the scenario from the four listening positions,
// and of the first sound map from position 4, as the viewer would show them
// (black background, headlight on, blended transparency).
//
//   render_views OUT_DIR [--resources DIR | --container FILE] [--size WxH] [--map N]
//
// With --resources (default: the source tree's resources folder) the scenes
// are read from models/tallivor.iv and soundmaps/map_0N.iv; with --container
// they are unpacked from a scenario container file. Writes OUT_DIR/
// position-1.png .. position-4.png and maps-position-4.png. Needs an X
// display (run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1).
#include "tools/render_views/OffscreenRenderer.h"
#include "tools/render_views/ViewerScene.h"

#include "container/TVEChunkList.h"
#include "container/TVESerializer.h"
#include "scene/SceneUnpacking.h"

#include <Inventor/SoDB.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTexture2.h>

#include <QDir>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Maps keeps three slots, null where a map could not be loaded; every non-null node here holds a
// reference of its own.
struct Scenes {
    SoNode* Main = nullptr;
    std::vector<SoNode*> Maps;
};

bool LoadFromResources(const std::string& dir, Scenes& scenes)
{
    scenes.Main = tallivor::ReadSceneFile(dir + "/models/tallivor.iv");
    if (!scenes.Main) {
        std::fprintf(stderr, "render_views: cannot read %s/models/tallivor.iv\n", dir.c_str());
        return false;
    }
    // This reference keeps the main scene alive when each assembled root is unref'd after its
    // shot; without it the first shot would delete it.
    scenes.Main->ref();
    std::printf("main scene: %d texture nodes shared\n", tallivor::ShareTextureNodes(scenes.Main));
    for (int i = 1; i <= 3; ++i) {
        std::string path = dir + "/soundmaps/map_0" + std::to_string(i) + ".iv";
        SoNode* map = tallivor::ReadSceneFile(path);
        if (!map)
            std::fprintf(stderr, "render_views: cannot read %s\n", path.c_str());
        else
            map->ref();
        // A null is pushed too, so slot i-1 stands for map_0i. AssembleViewerScene drops nulls,
        // though, and so shifts later maps down.
        scenes.Maps.push_back(map);
    }
    return true;
}

bool LoadFromContainer(const std::string& file, Scenes& scenes)
{
    std::ifstream in(file, std::ios::binary);
    // An unopenable file reads as no bytes, so it is reported as unreadable here, just as an empty
    // file is.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "render_views: cannot read %s\n", file.c_str());
        return false;
    }
    TVESerializer serializer;
    // Its result is not checked; a container that does not parse shows up below as a missing main
    // scene.
    serializer.ReadFromMemory(bytes.data(), int64_t(bytes.size()));
    auto unpack = [&](const char* name) -> SoNode* {
        TVEChunkList* list = serializer.FindList(name);
        // Lists of any type other than 1 are treated as absent, the same as a missing list.
        if (!list || list->GetType() != 1)
            return nullptr;
        SoNode* node = UnpackScene(list);
        if (node)
            node->ref();
        return node;
    };
    scenes.Main = unpack("mainscene");
    if (!scenes.Main) {
        std::fprintf(stderr, "render_views: %s holds no main scene\n", file.c_str());
        return false;
    }
    for (const char* name : {"map_01", "map_02", "map_03"})
        scenes.Maps.push_back(unpack(name));
    return true;
}

// Counts paths, so a node under two parents counts twice, and hidden switch children count too.
int CountTextures(SoNode* root)
{
    SoSearchAction search;
    search.setSearchingAll(TRUE);
    search.setInterest(SoSearchAction::ALL);
    search.setType(SoTexture2::getClassTypeId(), TRUE);
    search.apply(root);
    return search.getPaths().getLength();
}

} // namespace

int main(int argc, char** argv)
{
    // The Qt application must exist before the off-screen renderer, and SoDB::init must run before
    // any Coin node is made.
    QGuiApplication app(argc, argv);
    SoDB::init();

    // The default resources folder comes from a compile-time definition.
    std::string outDir, resources = TALLIVOR_RESOURCES_DIR, container;
    int width = 1024, height = 742, mapIndex = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // --size consumes its value only when both numbers parse, so "--size 800" falls to the
        // usage message because "--size" starts with '-'. --map counts from 1, so "--map 2" gives
        // index 1, and a non-number gives -1, which shows no map. The first bare argument is the
        // output folder, and a second one is a usage error.
        if (a == "--resources" && i + 1 < argc)
            resources = argv[++i];
        else if (a == "--container" && i + 1 < argc)
            container = argv[++i];
        else if (a == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2)
            ++i;
        else if (a == "--map" && i + 1 < argc)
            mapIndex = std::atoi(argv[++i]) - 1;
        else if (a[0] != '-' && outDir.empty())
            outDir = a;
        else {
            std::fprintf(stderr, "usage: render_views OUT_DIR [--resources DIR | --container FILE] [--size WxH] [--map N]\n");
            return 2;
        }
    }
    // Catches zero or negative sizes that sscanf accepted.
    if (outDir.empty() || width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: render_views OUT_DIR [--resources DIR | --container FILE] [--size WxH] [--map N]\n");
        return 2;
    }

    if (!QDir().mkpath(QString::fromStdString(outDir))) {
        std::fprintf(stderr, "render_views: cannot create %s\n", outDir.c_str());
        return 1;
    }

    Scenes scenes;
    auto t0 = std::chrono::steady_clock::now();
    // A container, when given, wins over the resources folder.
    if (!(container.empty() ? LoadFromResources(resources, scenes) : LoadFromContainer(container, scenes)))
        return 1;
    auto t1 = std::chrono::steady_clock::now();
    std::printf("loaded in %.2f s; %d texture nodes in the main scene\n",
                std::chrono::duration<double>(t1 - t0).count(), CountTextures(scenes.Main));

    tallivor::OffscreenRenderer renderer(width, height);
    if (!renderer.IsValid()) {
        std::fprintf(stderr, "render_views: no OpenGL context (is there an X display?)\n");
        return 1;
    }
    // With the default 1024 x 742, aspect is about 1.38.
    const float aspect = float(width) / float(height);
    const auto& positions = tallivor::ViewerPositions();
    struct Shot {
        std::string file;
        int position;
        int map;
    };
    std::vector<Shot> shots;
    // Four shots without a map (-1), then one from position 4 (index 3) with the chosen map.
    for (int p = 0; p < 4; ++p)
        shots.push_back({"position-" + std::to_string(p + 1) + ".png", p, -1});
    shots.push_back({"maps-position-4.png", 3, mapIndex});

    int failures = 0;
    for (const Shot& shot : shots) {
        // A fresh assembly each shot; it adds one more parent to the shared main scene and maps
        // rather than copying them.
        SoSeparator* scene = tallivor::AssembleViewerScene(scenes.Main, scenes.Maps, shot.map);
        SoSeparator* root = tallivor::MakeCameraRoot(scene, positions[shot.position].Eye,
                                                     positions[shot.position].Target, SbVec3f(0, 0, 1), aspect);
        // Held while rendering. The unref at the end deletes the camera root and the assembly,
        // while the scenes survive through their own references.
        root->ref();
        tallivor::RgbaImage picture;
        auto s0 = std::chrono::steady_clock::now();
        // WritePng runs only when Render succeeded.
        bool ok = renderer.Render(root, picture) && picture.WritePng(outDir + "/" + shot.file);
        auto s1 = std::chrono::steady_clock::now();
        std::printf("%s: %s (%.2f s)\n", shot.file.c_str(), ok ? "written" : "FAILED",
                    std::chrono::duration<double>(s1 - s0).count());
        failures += ok ? 0 : 1;
        root->unref();
    }
    return failures == 0 ? 0 : 1;
}
