// gen_theatre: writes the sample scenario's visual content, reproducibly.
//
//   gen_theatre RESOURCES_DIR
//
// writes RESOURCES_DIR/models/tallivor.iv with its textures under
// RESOURCES_DIR/models/textures/, and RESOURCES_DIR/soundmaps/map_01.iv ..
// map_03.iv with their images. The same program gives the same bytes on
// every run.
#include "SoundMaps.h"
#include "Textures.h"
#include "Theatre.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

static bool MakeDir(const std::string& path)
{
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_theatre RESOURCES_DIR\n");
        return 2;
    }
    std::string root = argv[1];
    std::string models = root + "/models", soundmaps = root + "/soundmaps";
    for (const std::string& d : {root, models, models + "/textures", soundmaps}) {
        if (!MakeDir(d)) {
            std::fprintf(stderr, "gen_theatre: cannot create %s\n", d.c_str());
            return 1;
        }
    }
    if (!gen::WriteTheatre(models) || !gen::WriteTextures(models) || !gen::WriteSoundMaps(soundmaps))
        return 1;
    return 0;
}
