// The main window under test: read access to its state, and the sound and
// dialog calls it makes, recorded instead of played or shown.
#pragma once

#include "app/TFormMain.h"
#include "platform/Dialogs.h"
#include "platform/Sound.h"
#include "tests/viewer/ScenarioFixtures.h"

#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>
#include <Inventor/SoPath.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCamera.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QGLWidget>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Read access to the main window's members and components.
struct TFormMainInspector {
    explicit TFormMainInspector(TFormMain& form) : Form(form) {}
    TFormMain& Form;

    bool MapsAnimating() const { return Form.MapsAnimating; }
    bool AutoPlayOn() const { return Form.AutoPlayOn; }
    int CurrentPosition() const { return Form.CurrentPosition; }
    SoSwitch* MapsSwitch() const { return Form.MapsSwitch; }
    SoSeparator* SceneRoot() const { return Form.SceneRoot; }
    bool FlightActive() const { return Form.FlightActive; }
    SoQtExaminerViewer* Viewer() const { return Form.Viewer; }
    const SbVec3f* Viewpoints() const { return Form.Viewpoints; }
    uint8_t* SoundDefault() const { return Form.SoundDefault; }
    uint8_t* SoundA() const { return Form.SoundA; }
    uint8_t* SoundB() const { return Form.SoundB; }
    uint8_t* SoundC() const { return Form.SoundC; }
    uint8_t* SoundD() const { return Form.SoundD; }
    uint8_t* const* Sounds(uint8_t* images[5]) const
    {
        images[0] = Form.SoundDefault; images[1] = Form.SoundA; images[2] = Form.SoundB;
        images[3] = Form.SoundC; images[4] = Form.SoundD;
        return images;
    }
    QTimer* TimerAnimateCamera() const { return Form.TimerAnimateCamera; }
    QTimer* TimerAnimateMaps() const { return Form.TimerAnimateMaps; }
    QTimer* TimerAutoPlay() const { return Form.TimerAutoPlay; }
    QAction* Item(const char* name) const { return Form.findChild<QAction*>(QString::fromLatin1(name)); }
    SoCamera* Camera() const { return Form.Viewer->getCamera(); }
    SbVec3f CameraPosition() const { return Camera()->position.getValue(); }
    int StillStyle() const { return Form.Viewer->getDrawStyle(SoQtViewer::STILL); }
    // Runs one tick of the camera timer's handler; true while the flight goes on.
    bool Tick() const
    {
        Form.TimerAnimateCameraTimer();
        return Form.FlightActive;
    }
    // Ticks the camera timer's handler until the flight is over.
    void FinishFlight() const
    {
        for (int i = 0; i < 100 && Form.FlightActive; ++i)
            Form.TimerAnimateCameraTimer();
    }
};

// True when a node named `name` lies below `root`, switches included.
inline bool HasNodeNamed(SoNode* root, const char* name)
{
    SoSearchAction search;
    search.setName(name);
    search.setInterest(SoSearchAction::FIRST);
    search.setSearchingAll(TRUE);
    search.apply(root);
    return search.getPath() != nullptr;
}

// Lets the window system expose the viewer's GL widget, then renders and
// reads the frame back.
inline QImage RenderedFrame(SoQtExaminerViewer* viewer)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    viewer->render();
    return static_cast<QGLWidget*>(viewer->getGLWidget())->grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
}

struct TSoundCall {
    const uint8_t* Image;
    unsigned Flags;
};

// A main window built over a given scenario, with sound and dialog calls
// recorded.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetSoundObserver([this](const uint8_t* image, unsigned flags) {
            SoundCalls.push_back({image, flags});
        });
        platform::SetDialogObserver([this](const platform::TDialogEvent& event) {
            Dialogs.push_back(event);
            // Sounds that play while a box is open end when it closes.
            SoundCallsAtDialog.push_back(SoundCalls.size());
        });
    }
    void TearDown() override
    {
        // The flight state is one for the program: no flight is left half done.
        if (State)
            State->FinishFlight();
        State.reset();
        Form.reset();
        platform::SetSoundObserver({});
        platform::SetDialogObserver({});
    }
    // Builds the main window over `scenario` (no resource when empty).
    void Open(fixtures::Bytes scenario)
    {
        fixtures::UseScenario(std::move(scenario));
        Form = std::make_unique<TFormMain>();
        State = std::make_unique<TFormMainInspector>(*Form);
    }
    void OpenComplete() { Open(fixtures::CompleteScenario()); }
    // Builds the main window as `start` asks, over the embedded scenario
    // `embedded` (no resource when empty).
    void OpenWith(TViewerStart start, fixtures::Bytes embedded = {})
    {
        fixtures::UseScenario(std::move(embedded));
        Form = std::make_unique<TFormMain>(nullptr, std::move(start));
        State = std::make_unique<TFormMainInspector>(*Form);
    }

    std::unique_ptr<TFormMain> Form;
    std::unique_ptr<TFormMainInspector> State;
    std::vector<TSoundCall> SoundCalls;
    std::vector<platform::TDialogEvent> Dialogs;
    std::vector<size_t> SoundCallsAtDialog;
};
