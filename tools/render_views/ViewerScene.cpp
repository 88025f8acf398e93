/*
 * Builds and tidies Coin scene graphs as the viewer shows them. ViewerPositions hands out one
 * fixed table. AssembleViewerScene wraps a main scene and the sound maps into a fresh root whose
 * override nodes win over settings inside the loaded files. ReadSceneFile loads a file, searching
 * its own folder first, and ShareTextureNodes merges duplicate Texture2 nodes in a loaded graph.
 * The static table is the only state kept between calls.
 */
#include "ViewerScene.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPath.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/nodes/SoEnvironment.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTexture2.h>
#include <Inventor/nodes/SoTransform.h>

#include <map>

namespace tallivor {

const std::vector<ViewerPosition>& ViewerPositions()
{
    static const std::vector<ViewerPosition> positions = {
        {SbVec3f(0.676f, 60.364f, 3.0f), SbVec3f(0, 11, 4)},
        {SbVec3f(-3.176f, 29.795f, 1.5f), SbVec3f(0, 11, 4)},
        {SbVec3f(3.491f, 31.999f, 1.5f), SbVec3f(0, 11, 4)},
        {SbVec3f(4.025f, 36.601f, 9.5f), SbVec3f(0, 11, 4)},
    };
    return positions;
}

SoSeparator* AssembleViewerScene(SoNode* mainScene, const std::vector<SoNode*>& maps, int whichMap,
                                 SoSwitch** mapsSwitch)
{
    SoSeparator* root = new SoSeparator;

    SoSeparator* scenario = new SoSeparator;
    SoEnvironment* environment = new SoEnvironment;
    environment->ambientColor.setValue(1, 1, 1);
    environment->ambientIntensity.setValue(1.0f);
    // The override makes this full white ambient light win over any environment node inside
    // mainScene.
    environment->setOverride(TRUE);
    scenario->addChild(environment);
    SoTransform* turn = new SoTransform;
    // A quarter turn about +X carries the scene's +Y axis onto +Z, the up direction the listening
    // positions use.
    turn->rotation.setValue(SbVec3f(1, 0, 0), 1.5707964f);
    scenario->addChild(turn);
    if (mainScene)
        scenario->addChild(mainScene);
    root->addChild(scenario);

    SoSeparator* mapsGroup = new SoSeparator;
    SoMaterial* material = new SoMaterial;
    material->transparency.setValue(0.5f);
    // The override forces half transparency onto the maps whatever their own materials set, and
    // BASE_COLOR below makes them ignore lights.
    material->setOverride(TRUE);
    mapsGroup->addChild(material);
    SoLightModel* lightModel = new SoLightModel;
    lightModel->model.setValue(SoLightModel::BASE_COLOR);
    lightModel->setOverride(TRUE);
    mapsGroup->addChild(lightModel);
    SoTransform* place = new SoTransform;
    place->rotation.setValue(SbVec3f(1, 0, 0), 1.5707964f);
    place->translation.setValue(0, 0, 1.6f);
    mapsGroup->addChild(place);
    SoSwitch* choice = new SoSwitch;
    // Null maps are skipped, so switch indices shift: with maps {null, A, B}, whichMap 0 shows A.
    for (SoNode* map : maps)
        if (map)
            choice->addChild(map);
    choice->whichChild.setValue(whichMap);
    mapsGroup->addChild(choice);
    root->addChild(mapsGroup);

    if (mapsSwitch)
        *mapsSwitch = choice;
    return root;
}

SoNode* ReadSceneFile(const std::string& path)
{
    std::string dir;
    // Either separator is accepted, and dir keeps the trailing one. A bare file name leaves dir
    // empty, so only the default search list is used.
    size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos)
        dir = path.substr(0, slash + 1);
    SoInput in;
    if (!dir.empty())
        in.addDirectoryFirst(dir.c_str());
    if (!in.openFile(path.c_str()))
        return nullptr;
    SoSeparator* top = SoDB::readAll(&in);
    in.closeFile();
    return top;
}

int ShareTextureNodes(SoNode* root)
{
    if (!root)
        return 0;
    // SoSearchAction::apply refs and unrefs its root, which would delete a root held at count 0.
    // unrefNoDelete at the end restores the count without deleting.
    root->ref();
    SoSearchAction search;
    search.setSearchingAll(TRUE);
    search.setInterest(SoSearchAction::ALL);
    search.setType(SoTexture2::getClassTypeId(), TRUE);
    search.apply(root);
    SoPathList paths = search.getPaths();
    std::map<std::string, SoTexture2*> first;
    int replaced = 0;
    for (int i = 0; i < paths.getLength(); ++i) {
        SoFullPath* path = static_cast<SoFullPath*>(paths[i]);
        SoTexture2* node = static_cast<SoTexture2*>(path->getTail());
        // A path of length 1 means the root itself is the texture, with no parent to edit. Nodes
        // without a file name have no key to match on.
        if (path->getLength() < 2 || node->filename.getValue().getLength() == 0)
            continue;
        std::string name = node->filename.getValue().getString();
        auto found = first.find(name);
        // The first node met with a name becomes the shared one. Example: A, B and C name the same
        // file with equal fields, giving 2 replacements, with B and C pointing at A. If B's wrapS
        // differs, B stays and C is still compared with A.
        if (found == first.end()) {
            first.emplace(name, node);
            continue;
        }
        SoTexture2* shared = found->second;
        if (shared == node || shared->wrapS.getValue() != node->wrapS.getValue() ||
            shared->wrapT.getValue() != node->wrapT.getValue() || shared->model.getValue() != node->model.getValue() ||
            shared->blendColor.getValue() != node->blendColor.getValue())
            continue;
        SoNode* parent = path->getNodeFromTail(1);
        if (!parent->isOfType(SoGroup::getClassTypeId()))
            continue;
        static_cast<SoGroup*>(parent)->replaceChild(path->getIndexFromTail(0), shared);
        ++replaced;
    }
    root->unrefNoDelete();
    return replaced;
}

} // namespace tallivor
