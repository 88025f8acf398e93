// The main window: the examiner viewer with the scenario's scene graph, the
// main menu, the three timers, the viewpoint table and the five WAV images.
// The viewer's operations are methods of this window; they are implemented
// by area in viewer/ (scene assembly, viewpoints and flights, sounds and
// maps, scenario build).
#pragma once

#include "ui_TFormMain.h"

#include "container/TVESerializer.h"

#include <Inventor/SbVec3f.h>
#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QResizeEvent;
class QTimer;
class QAction;
class SoQtExaminerViewer;
class SoSeparator;
class SoSwitch;
class TFormDebug;
class TVESerializer;

// How the main window starts. The defaults are the plain start: the embedded
// scenario, position 1, auto play on, a maximised window.
struct TViewerStart {
    // A container file shown instead of the embedded scenario: its name (for
    // the caption) and its lists as read at start-up. Empty: the embedded
    // scenario.
    std::string ScenarioFile;
    std::unique_ptr<TVESerializer> ScenarioLists;
    // The position (0..3) the camera starts at and the window's size changes
    // put it back to; auto play continues from there.
    int Position = 0;
    bool AutoPlay = true;
    bool FullScreen = false;
};

class TFormMain : public QMainWindow, private Ui::TFormMain {
    Q_OBJECT

public:
    // Builds the window from its form description, runs FormCreate (the
    // window comes up and the scenario loads), places the window at (0, 0)
    // in 1024 x 742, maximises it and switches auto play on. `start` may
    // name a container file to show (its name joins the caption), another
    // start position, auto play off, or full screen.
    explicit TFormMain(QWidget* owner = nullptr, TViewerStart start = TViewerStart());
    ~TFormMain() override;

    // The product title shown by the viewer: "Tallivor in Brenmark - " and
    // our credit line.
    static const char* const ViewerTitle;
    // The About box's caption and text.
    static const char* const AboutCaption;
    static const char* const AboutText;

public slots:
    // File
    void FileExitClick();
    // Positions
    void PositionsPos1Click();
    void PositionsPos2Click();
    void PositionsPos3Click();
    void PositionsPos4Click();
    // Sounds
    void PlaySoundAClick();
    void PlaySoundBClick();
    void PlaySoundCClick();
    void PlaySoundDClick();
    void SoundBackgroundClick();
    void SoundStopClick();
    // Maps
    void MapsMap1Click();
    void MapsMap2Click();
    void MapsMap3Click();
    void MapsAnimateClick();
    void MapsOffClick();
    // View
    void ViewHeadlightClick();
    void ViewFullScreenClick();
    void ViewAutoPlayClick();
    // Help
    void HelpAboutClick();
    // Support (hidden)
    void SupportBuildScenarioClick();
    void SupportLoadScenarioClick();
    // Timers
    void TimerAnimateCameraTimer();
    void TimerAnimateMapsTimer();
    void TimerAutoPlayTimer();
    // Escape while the viewer is in full screen: back to the window.
    void LeaveFullScreenClick();

protected:
    // Every change of the window's size raises FormCanResize.
    void resizeEvent(QResizeEvent* event) override;

private:
    friend struct TFormMainInspector;  // read access for GUI tests and benchmarks

    // Start-up (app/TFormMain.cpp).
    void FormCreate();
    void FormCanResize(int newWidth, int newHeight, bool& resize);

    // Scene assembly (viewer/SceneAssembly.cpp).
    void CreateSceneRoot();
    void LoadScenario();
    std::unique_ptr<TVESerializer> ReadScenario();

    // Viewpoints, flights and auto play (viewer/Viewpoints.cpp).
    void InitViewpoints();
    void PositionClick(int index, QAction* item);
    void AnimateCamera();
    void PlaceCamera(const SbVec3f& p);
    void SetAutoPlay(bool on);
    void StopSound();

    // Sounds and maps (viewer/SoundsAndMaps.cpp).
    void PlayLooping(const uint8_t* image);
    void SelectMap(int index);
    void NextMap();

    // State, in the order of the form's declaration.
    bool MapsAnimating = false;
    bool AutoPlayOn = false;
    int32_t CurrentPosition = 0;
    SoSwitch* MapsSwitch = nullptr;
    uint8_t* SoundDefault = nullptr;
    uint8_t* SoundA = nullptr;
    uint8_t* SoundB = nullptr;
    uint8_t* SoundC = nullptr;
    uint8_t* SoundD = nullptr;
    SoSeparator* SceneRoot = nullptr;
    bool FlightActive = false;
    SoQtExaminerViewer* Viewer = nullptr;
    SbVec3f Viewpoints[8];

    // The timers of the form (intervals 50 ms, 500 ms, 20000 ms).
    QTimer* TimerAnimateCamera = nullptr;
    QTimer* TimerAnimateMaps = nullptr;
    QTimer* TimerAutoPlay = nullptr;
    // Escape leaves full screen; enabled only while in full screen. The
    // window's state before full screen comes back when leaving it.
    QAction* LeaveFullScreen = nullptr;
    Qt::WindowStates WindowStateBeforeFullScreen;

    // The container file the window shows (no name: the embedded
    // scenario), and its lists as read at start-up, until the first load.
    std::string ScenarioFile;
    std::unique_ptr<TVESerializer> ScenarioFileLists;
    // The position the window's size changes put the camera at (0..3).
    int32_t StartPosition = 0;
};

// The main window and the debug window of the running program.
extern TFormMain* FormMain;
extern TFormDebug* FormDebug;
