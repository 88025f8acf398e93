// Viewpoints, camera flights and auto play. A flight makes 30 placements on
// the straight segment from where the camera stood to the chosen position's
// eye point, one per tick of TimerAnimateCamera, always aimed at the
// position's target with +Z up; the scene is drawn as bounding boxes while
// it moves. Auto play advances to the next position every 20 seconds with
// the background sound looping.
#include "app/TFormMain.h"

#include "platform/Sound.h"

#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>
#include <Inventor/nodes/SoCamera.h>
#include <QAction>
#include <QTimer>

namespace {

// Up axis of the scene.
const SbVec3f Up(0, 0, 1);

// A flight divides its segment into 29 intervals: placements 0 to 29.
constexpr int32_t FlightPlacements = 30;
constexpr float FlightIntervals = 29.0f;

}  // namespace

void TFormMain::InitViewpoints()
{
    CurrentPosition = 0;
    const SbVec3f target(0.0f, 11.0f, 4.0f);
    Viewpoints[0].setValue(0.676f, 60.364f, 3.0f);   // position 1
    Viewpoints[1] = target;
    Viewpoints[2].setValue(-3.176f, 29.795f, 1.5f);  // position 2
    Viewpoints[3] = target;
    Viewpoints[4].setValue(3.491f, 31.999f, 1.5f);   // position 3
    Viewpoints[5] = target;
    Viewpoints[6].setValue(4.025f, 36.601f, 9.5f);   // position 4
    Viewpoints[7] = target;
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

    // Difference, divided by 29, times the step, plus the start: in this
    // order, in single precision.
    SbVec3f p = FlightFrom + ((FlightTo - FlightFrom) / FlightIntervals) * float(FlightStep);
    PlaceCamera(p);

    ++FlightStep;
    if (FlightStep < FlightPlacements)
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
    camera->pointAt(Viewpoints[2 * CurrentPosition + 1], Up);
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
