// Camera flights, position commands, auto play, resize handling, headlight
// and full screen. Timers are driven by calling their handlers.
#include "tests/viewer/FormFixture.h"

#include <QElapsedTimer>
#include <QResizeEvent>
#include <QTest>
#include <cmath>

namespace {

// Placement `step` of a flight from `from` to `to`: the difference, divided
// by 29 (Coin divides a vector by multiplying with the reciprocal), times the
// step, plus the start, each in single precision.
SbVec3f Placement(const SbVec3f& from, const SbVec3f& to, int step)
{
    // Each intermediate is kept in its own float so that it is rounded to single precision at
    // every step; the exact EXPECT_EQ checks against the camera depend on this. For example, with
    // from 0 and to 29 on one axis, part is 29 × (1/29) and step 10 gives about 10. At step 29 the
    // result may miss `to` by a rounding error, which is why the end of a flight is checked within
    // 1e-4.
    const float reciprocal = 1.0f / 29.0f;
    SbVec3f p;
    for (int c = 0; c < 3; ++c) {
        float difference = to[c] - from[c];
        float part = difference * reciprocal;
        float scaled = part * float(step);
        p[c] = from[c] + scaled;
    }
    return p;
}

// Returns the angle, in radians, between the camera's view direction (its −Z turned by the
// orientation) and the direction from the camera to `target`; 0 means it aims exactly there.
float AimError(SoCamera* camera, const SbVec3f& target)
{
    SbVec3f direction;
    camera->orientation.getValue().multVec(SbVec3f(0, 0, -1), direction);
    SbVec3f wanted = target - camera->position.getValue();
    wanted.normalize();
    // Clamping the dot product at 1 keeps rounding from pushing it just above 1, where acos would
    // return NaN.
    return std::acos(std::min(1.0f, direction.dot(wanted)));
}

// Returns 0 for an upright camera. The first term is up's component along the side axis. The
// second term adds a whole 1 when up points down or lies flat, so an upside-down camera fails the
// 1e-3 checks.
float UpError(SoCamera* camera)
{
    SbVec3f up;
    camera->orientation.getValue().multVec(SbVec3f(0, 1, 0), up);
    // The camera's up lies in the plane of +Z and the view direction.
    SbVec3f direction;
    camera->orientation.getValue().multVec(SbVec3f(0, 0, -1), direction);
    // The side axis is perpendicular to both the view direction and +Z. An up vector with no part
    // along it lies in their plane.
    SbVec3f side = direction.cross(SbVec3f(0, 0, 1));
    side.normalize();
    return std::fabs(up.dot(side)) + (up[2] > 0 ? 0.0f : 1.0f);
}

// The check states of the four position items, in the order 1 to 4.
std::vector<bool> Checks(const TFormMainInspector& state)
{
    std::vector<bool> checks;
    for (const char* item : {"PositionsPos1", "PositionsPos2", "PositionsPos3", "PositionsPos4"})
        checks.push_back(state.Item(item)->isChecked());
    return checks;
}

}  // namespace

TEST_F(FormTest, FlightToPosition4MakesThirtyExactPlacements)
{
    OpenComplete();
    const SbVec3f from = State->CameraPosition();
    // Position n uses the even viewpoint index 2(n−1), so index 6 is position 4 and
    // CurrentPosition is 3.
    const SbVec3f to = State->Viewpoints()[6];
    // Cleared so that only the calls made by the command are inspected.
    SoundCalls.clear();

    State->Item("PositionsPos4")->trigger();

    // The command: sound stopped, auto play off, flight requested.
    ASSERT_FALSE(SoundCalls.empty());
    // The first call after the command has a null image and flags 0, which stops the playing
    // sound.
    EXPECT_EQ(SoundCalls.front().Image, nullptr);
    EXPECT_EQ(SoundCalls.front().Flags, 0u);
    for (const TSoundCall& call : SoundCalls)
        EXPECT_EQ(call.Image, nullptr) << "a position command plays nothing";
    EXPECT_FALSE(State->AutoPlayOn());
    EXPECT_FALSE(State->Item("ViewAutoPlay")->isChecked());
    EXPECT_FALSE(State->TimerAutoPlay()->isActive());
    EXPECT_EQ(State->CurrentPosition(), 3);
    EXPECT_TRUE(State->FlightActive());
    EXPECT_EQ(Checks(*State), (std::vector<bool>{false, false, false, true}));
    // The trigger only starts the flight; the first tick produces placement 0, which equals
    // `from`.
    EXPECT_EQ(State->CameraPosition(), from) << "the first placement waits for the timer";
    EXPECT_EQ(State->StillStyle(), SoQtViewer::VIEW_AS_IS);

    // Recorded so that any sound call made during the ticks or at the flight's end shows up as a
    // change in count.
    size_t soundsBefore = SoundCalls.size();
    // Thirty ticks give steps 0 to 29. The last tick ends the flight, so `flying` and the draw
    // style are checked only for steps 0 to 28.
    for (int step = 0; step < 30; ++step) {
        bool flying = State->Tick();
        EXPECT_EQ(State->CameraPosition(), Placement(from, to, step)) << "placement " << step;
        EXPECT_LT(AimError(State->Camera(), SbVec3f(0, 11, 4)), 1e-3f) << "placement " << step;
        EXPECT_LT(UpError(State->Camera()), 1e-3f) << "placement " << step;
        if (step < 29) {
            EXPECT_TRUE(flying);
            EXPECT_EQ(State->StillStyle(), SoQtViewer::VIEW_BBOX) << "bounding boxes while moving";
        }
    }
    EXPECT_FALSE(State->FlightActive());
    EXPECT_EQ(State->StillStyle(), SoQtViewer::VIEW_AS_IS);
    // Checked within a tolerance because the last placement, (to − from) × (1/29) × 29 + from, may
    // differ from `to` by rounding.
    EXPECT_LT((State->CameraPosition() - to).length(), 1e-4f);
    EXPECT_EQ(SoundCalls.size(), soundsBefore) << "the flight and its end play no sound";

    // Further ticks do nothing.
    SbVec3f end = State->CameraPosition();
    State->Tick();
    EXPECT_EQ(State->CameraPosition(), end);
}

// With `from` equal to `to`, every placement is the eye point itself. The flight still lasts 30
// ticks, with bounding boxes until the last one.
TEST_F(FormTest, FlightToTheCurrentEyePointStaysAndSwitchesDrawStyle)
{
    OpenComplete();
    const SbVec3f eye = State->Viewpoints()[0];
    State->Item("PositionsPos1")->trigger();
    EXPECT_EQ(Checks(*State), (std::vector<bool>{true, false, false, false}));
    for (int step = 0; step < 30; ++step) {
        State->Tick();
        EXPECT_EQ(State->CameraPosition(), eye) << "placement " << step;
        EXPECT_EQ(State->StillStyle(), step < 29 ? SoQtViewer::VIEW_BBOX : SoQtViewer::VIEW_AS_IS);
    }
    EXPECT_FALSE(State->FlightActive());
}

TEST_F(FormTest, AutoPlayToursPositions2341AndKeepsCheckMarks)
{
    OpenComplete();
    // A chosen position sets its check mark; auto play back on keeps it.
    State->Item("PositionsPos3")->trigger();
    State->FinishFlight();
    State->Item("PositionsPos1")->trigger();
    State->FinishFlight();
    State->Item("ViewAutoPlay")->trigger();
    ASSERT_TRUE(State->AutoPlayOn());

    // Auto play starts from position 1 (index 0), chosen last. Each timer call advances one
    // position and wraps from 3 back to 0, so five calls give 1, 2, 3, 0, 1.
    const int order[] = {1, 2, 3, 0, 1};
    for (int expected : order) {
        Form->TimerAutoPlayTimer();
        EXPECT_EQ(State->CurrentPosition(), expected);
        EXPECT_TRUE(State->FlightActive()) << "the advance starts a flight";
        EXPECT_NE(State->StillStyle(), SoQtViewer::VIEW_AS_IS) << "first placement within the tick";
        State->FinishFlight();
        // The camera lands on the even viewpoint index of the position reached.
        EXPECT_LT((State->CameraPosition() - State->Viewpoints()[2 * expected]).length(), 1e-4f);
        EXPECT_EQ(Checks(*State), (std::vector<bool>{true, false, false, false}))
            << "an advance leaves the check marks";
        EXPECT_TRUE(State->AutoPlayOn());
    }

    // Switched off, the timer's handler does nothing.
    State->Item("ViewAutoPlay")->trigger();
    // Remembered to show that the handler, with auto play off, neither moves the position nor
    // starts a flight.
    int position = State->CurrentPosition();
    Form->TimerAutoPlayTimer();
    EXPECT_EQ(State->CurrentPosition(), position);
    EXPECT_FALSE(State->FlightActive());
}

TEST_F(FormTest, ViewAutoPlaySwitchesSoundCheckMarkAndTimer)
{
    OpenComplete();
    // Auto play is on after opening, so the trigger below switches it off. Its single sound call,
    // with a null image, is a stop request.
    SoundCalls.clear();
    State->Item("ViewAutoPlay")->trigger();
    EXPECT_FALSE(State->AutoPlayOn());
    EXPECT_FALSE(State->Item("ViewAutoPlay")->isChecked());
    EXPECT_FALSE(State->TimerAutoPlay()->isActive());
    ASSERT_EQ(SoundCalls.size(), 1u);
    EXPECT_EQ(SoundCalls[0].Image, nullptr);

    // On again while sound 2 plays: the background replaces it.
    State->Item("PlaySoundB")->trigger();
    State->Item("ViewAutoPlay")->trigger();
    EXPECT_TRUE(State->AutoPlayOn());
    EXPECT_TRUE(State->Item("ViewAutoPlay")->isChecked());
    EXPECT_TRUE(State->TimerAutoPlay()->isActive());
    // More than 19000 ms left shows that switching on restarted the timer rather than resuming an
    // older period.
    EXPECT_EQ(State->TimerAutoPlay()->remainingTime() > 19000, true) << "a new 20-second period";
    // The three calls are the stop, sound B, and then the background sound that replaces it.
    ASSERT_EQ(SoundCalls.size(), 3u);
    EXPECT_EQ(SoundCalls[2].Image, State->SoundDefault());
    EXPECT_EQ(SoundCalls[2].Flags, 0x000Du);
}

TEST_F(FormTest, AutoPlayWithoutBackgroundSoundIsSilent)
{
    // The container holds only sound_A, so the scenario has no background sound.
    fixtures::Bytes scenario = fixtures::ContainerOf({fixtures::SoundsList({{"sound_A", fixtures::WavFile(100, 9)}})});
    Open(scenario);
    EXPECT_TRUE(State->AutoPlayOn());
    for (const TSoundCall& call : SoundCalls)
        EXPECT_EQ(call.Image, nullptr);
    // Sound 1 plays on when auto play comes on without a background sound.
    State->Item("ViewAutoPlay")->trigger();
    State->Item("PlaySoundA")->trigger();
    SoundCalls.clear();
    // Switching auto play on again with no background sound makes no sound call at all, so sound A
    // is not stopped.
    State->Item("ViewAutoPlay")->trigger();
    EXPECT_TRUE(SoundCalls.empty()) << "no request replaces the playing sound";
    // A missing background sound is not reported in a dialog.
    EXPECT_TRUE(Dialogs.empty());
}

TEST_F(FormTest, ResizeReaimsAtPosition1AndKeepsTheChoice)
{
    OpenComplete();
    State->Item("PositionsPos3")->trigger();
    State->FinishFlight();
    ASSERT_LT((State->CameraPosition() - State->Viewpoints()[4]).length(), 1e-4f);

    // The window opens maximised (see the Escape test below), so its state is cleared before the
    // size is set.
    Form->setWindowState(Qt::WindowNoState);
    Form->resize(800, 600);
    QApplication::processEvents();
    // After a resize the camera is placed on viewpoint 0 and aimed at viewpoint 1. The chosen
    // position and its check mark stay at 3.
    EXPECT_EQ(State->CameraPosition(), State->Viewpoints()[0]);
    EXPECT_LT(AimError(State->Camera(), State->Viewpoints()[1]), 1e-3f);
    EXPECT_EQ(State->CurrentPosition(), 2);
    EXPECT_EQ(Checks(*State), (std::vector<bool>{false, false, true, false}));

    // A resize during a flight: the next placement is back on the segment.
    State->Item("PositionsPos2")->trigger();
    // Taken after the trigger but before any tick, so it is placement 0 of this flight.
    const SbVec3f from = State->CameraPosition();
    const SbVec3f to = State->Viewpoints()[2];
    for (int step = 0; step < 10; ++step)
        State->Tick();
    Form->resize(700, 500);
    // The ten ticks covered steps 0 to 9; the resize then moves the camera back to viewpoint 0.
    EXPECT_EQ(State->CameraPosition(), State->Viewpoints()[0]);
    State->Tick();
    // The flight keeps its endpoints and step count across the resize, so the eleventh tick gives
    // step 10 on the original segment.
    EXPECT_EQ(State->CameraPosition(), Placement(from, to, 10));
    State->FinishFlight();

    // The window cannot be made smaller than 400 x 300.
    Form->resize(100, 100);
    // A minimum size of 400 × 300 holds the window at least that large.
    EXPECT_GE(Form->width(), 400);
    EXPECT_GE(Form->height(), 300);
}

TEST_F(FormTest, PositionChosenDuringAFlightRestartsFromTheCamera)
{
    OpenComplete();
    State->Item("PositionsPos4")->trigger();
    // Twelve ticks (steps 0 to 11) leave the camera partway to position 4.
    for (int step = 0; step < 12; ++step)
        State->Tick();
    const SbVec3f midway = State->CameraPosition();
    ASSERT_NE(midway, State->Viewpoints()[6]);

    State->Item("PositionsPos2")->trigger();
    EXPECT_EQ(Checks(*State), (std::vector<bool>{false, true, false, false}));
    const SbVec3f to = State->Viewpoints()[2];
    // The new flight starts from where the camera stopped and counts 30 fresh steps, so step 0
    // equals `midway`.
    for (int step = 0; step < 30; ++step) {
        State->Tick();
        EXPECT_EQ(State->CameraPosition(), Placement(midway, to, step)) << "placement " << step;
    }
    EXPECT_FALSE(State->FlightActive());
    EXPECT_EQ(State->StillStyle(), SoQtViewer::VIEW_AS_IS);
}

TEST_F(FormTest, HeadlightTogglesWithoutCheckMark)
{
    OpenComplete();
    ASSERT_TRUE(State->Viewer()->isHeadlight());
    State->Item("ViewHeadlight")->trigger();
    EXPECT_FALSE(State->Viewer()->isHeadlight());
    // The headlight item acts as a plain toggle and never shows a check mark, whatever the
    // headlight state.
    EXPECT_FALSE(State->Item("ViewHeadlight")->isChecked());
    State->Item("ViewHeadlight")->trigger();
    EXPECT_TRUE(State->Viewer()->isHeadlight());
    EXPECT_FALSE(State->Item("ViewHeadlight")->isChecked());
}

TEST_F(FormTest, FullScreenAndEscapeBack)
{
    OpenComplete();
    QAction* leave = State->Item("LeaveFullScreen");
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->shortcut(), QKeySequence(Qt::Key_Escape));
    // While this action is disabled, the Escape key reaches the viewer instead of the window.
    EXPECT_FALSE(leave->isEnabled()) << "Escape belongs to the viewer outside full screen";

    State->Item("ViewFullScreen")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(State->Viewer()->isFullScreen());
    // Under a window manager the window's state follows what it reports:
    // wait for it to confirm (without one, the state is there at once).
    EXPECT_TRUE(QTest::qWaitFor([this] { return Form->isFullScreen(); }, 10000));
    State->Item("ViewFullScreen")->trigger();
    // Full Screen does not toggle: a second trigger keeps the viewer in full screen.
    EXPECT_TRUE(State->Viewer()->isFullScreen()) << "Full Screen again stays in full screen";
    EXPECT_TRUE(leave->isEnabled());

    leave->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(State->Viewer()->isFullScreen());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->isFullScreen(); }, 10000));
    EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized) << "Escape brings back the maximised window";
    EXPECT_FALSE(leave->isEnabled());
}

TEST_F(FormTest, AutoPlayMovesOnAfterTwentySecondsNeverEarly)
{
    OpenComplete();
    // Auto play off and on again: the tour's timer starts afresh now.
    State->Item("ViewAutoPlay")->trigger();
    // Switching off and on again restarts the 20-second timer, so the measured time starts here.
    State->Item("ViewAutoPlay")->trigger();
    ASSERT_TRUE(State->AutoPlayOn());
    QElapsedTimer clock;
    clock.start();
    // The tour starts at position index 0, so its first advance sets CurrentPosition to 1. The
    // 30-second wait leaves room beyond the expected 20.
    ASSERT_TRUE(QTest::qWaitFor([this] { return State->CurrentPosition() == 1; }, 30000))
        << "auto play never moved on";
    const qint64 elapsed = clock.elapsed();
    // A precise timer never fires early; late only by what a busy machine adds.
    EXPECT_GE(elapsed, 19999) << "the tour moved on after " << elapsed << " ms";
    EXPECT_LT(elapsed, 20500) << "the tour moved on after " << elapsed << " ms";
}
