// Viewpoints, camera flights and auto play. A flight makes 30 placements on
// the straight segment from where the camera stood to the chosen position's
// eye point, one per tick of TimerAnimateCamera, always aimed at the
// position's target with +Z up; the scene is drawn as bounding boxes while
// it moves. Auto play advances to the next position every 20 seconds with
// the background sound looping.
#include "app/TFormMain.h"

#include "platform/Sound.h"
#include "viewer/Scenario.h"

#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>
#include <Inventor/nodes/SoCamera.h>
#include <QAction>
#include <QTimer>

void TFormMain::InitViewpoints()
{
    CurrentPosition = 0;
    scenario::InitViewpoints(Viewpoints);
}

void TFormMain::PositionsPos1Click() { PositionClick(0, PositionsPos1); }
void TFormMain::PositionsPos2Click() { PositionClick(1, PositionsPos2); }
void TFormMain::PositionsPos3Click() { PositionClick(2, PositionsPos3); }
void TFormMain::PositionsPos4Click() { PositionClick(3, PositionsPos4); }

void TFormMain::PositionClick(int index, QAction* item)
{
    StopSound();
    SetAutoPlay(false);
    CurrentPosition = index;
    FlightActive = true;
    for (QAction* position : {PositionsPos1, PositionsPos2, PositionsPos3, PositionsPos4})
        position->setChecked(position == item);
}

void TFormMain::TimerAnimateCameraTimer()
{
    if (FlightActive)
        AnimateCamera();
}

void TFormMain::AnimateCamera()
{
    // The flight in progress, once for the program.
    static int32_t FlightStep = 0;
    static SbVec3f FlightFrom(0, 0, 0);
    static SbVec3f FlightTo(0, 0, 0);

    const SbVec3f& destination = Viewpoints[2 * CurrentPosition];
    // Another position chosen while flying: the flight begins again from
    // where the camera stands, toward the new position.
    if (FlightStep != 0 && destination != FlightTo)
        FlightStep = 0;

    if (FlightStep == 0) {
        Viewer->setDrawStyle(SoQtViewer::STILL, SoQtViewer::VIEW_BBOX);
        FlightFrom = Viewer->getCamera()->position.getValue();
        FlightTo = destination;
    }

    PlaceCamera(scenario::FlightPlacement(FlightFrom, FlightTo, FlightStep));

    ++FlightStep;
    if (FlightStep < scenario::FlightPlacements)
        return;
    Viewer->setDrawStyle(SoQtViewer::STILL, SoQtViewer::VIEW_AS_IS);
    FlightStep = 0;
    FlightActive = false;
}

void TFormMain::PlaceCamera(const SbVec3f& p)
{
    SoCamera* camera = Viewer->getCamera();
    if (!camera)
        return;
    camera->position.setValue(p);
    camera->pointAt(Viewpoints[2 * CurrentPosition + 1], scenario::Up);
}

void TFormMain::SetAutoPlay(bool on)
{
    AutoPlayOn = on;
    ViewAutoPlay->setChecked(AutoPlayOn);
    if (AutoPlayOn)
        TimerAutoPlay->start();
    else
        TimerAutoPlay->stop();

    if (!on) {
        StopSound();
        return;
    }
    if (SoundDefault)
        platform::sndPlaySound(SoundDefault, platform::SND_ASYNC | platform::SND_MEMORY | platform::SND_LOOP);
}

void TFormMain::ViewAutoPlayClick()
{
    // The item's check mark always shows AutoPlayOn; its inverse is the new
    // state, whether or not the menu has already toggled the mark.
    SetAutoPlay(!AutoPlayOn);
}

void TFormMain::TimerAutoPlayTimer()
{
    if (!AutoPlayOn)
        return;
    ++CurrentPosition;
    FlightActive = true;
    if (CurrentPosition >= 4)
        CurrentPosition = 0;
    AnimateCamera();
}

void TFormMain::StopSound()
{
    platform::sndPlaySound(nullptr, platform::SND_SYNC);
}
