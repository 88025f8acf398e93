// The main window's construction, start-up order, resize handling and the
// File and View commands. The other handlers live in viewer/.
#include "app/TFormMain.h"

#include "app/TFormDebug.h"
#include "viewer/Scenario.h"

#include <Inventor/Qt/SoQt.h>
#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <QAction>
#include <QApplication>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

TFormMain* FormMain = nullptr;
TFormDebug* FormDebug = nullptr;

const char* const TFormMain::ViewerTitle = "Tallivor in Brenmark - 2025-2026 The Tallivor VR team";

namespace {

QTimer* MakeTimer(QObject* owner, const char* name, int interval, bool enabled)
{
    auto* timer = new QTimer(owner);
    timer->setObjectName(QString::fromLatin1(name));
    // Qt's default timers may fire up to 5 % early or late (a second either
    // way on the 20-second tour); these keep their interval to the millisecond.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(interval);
    if (enabled)
        timer->start();
    return timer;
}

}  // namespace

TFormMain::TFormMain(QWidget* owner, TViewerStart start)
    : QMainWindow(owner),
      ScenarioFile(std::move(start.ScenarioFile)),
      ScenarioFileLists(std::move(start.ScenarioLists)),
      StartPosition(start.Position >= 0 && start.Position < 4 ? start.Position : 0)
{
    // The form description: controls, menu and handler bindings.
    setupUi(this);
    // The Support menu is never shown. Its commands stay with the window, but
    // it leaves the menu bar: Qt would keep its "&Support" as a hidden Alt+S
    // that takes every second press from "&Sounds".
    Support->menuAction()->setVisible(false);
    MainMenu->removeAction(Support->menuAction());

    TimerAnimateCamera = MakeTimer(this, "TimerAnimateCamera", 50, true);
    TimerAnimateMaps = MakeTimer(this, "TimerAnimateMaps", 500, true);
    TimerAutoPlay = MakeTimer(this, "TimerAutoPlay", 20000, false);
    connect(TimerAnimateCamera, &QTimer::timeout, this, &TFormMain::TimerAnimateCameraTimer);
    connect(TimerAnimateMaps, &QTimer::timeout, this, &TFormMain::TimerAnimateMapsTimer);
    connect(TimerAutoPlay, &QTimer::timeout, this, &TFormMain::TimerAutoPlayTimer);

    LeaveFullScreen = new QAction(this);
    LeaveFullScreen->setObjectName(QStringLiteral("LeaveFullScreen"));
    LeaveFullScreen->setShortcut(Qt::Key_Escape);
    LeaveFullScreen->setShortcutContext(Qt::ApplicationShortcut);
    LeaveFullScreen->setEnabled(false);
    addAction(LeaveFullScreen);
    connect(LeaveFullScreen, &QAction::triggered, this, &TFormMain::LeaveFullScreenClick);

    // A window showing a container file says which.
    if (!ScenarioFile.empty())
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + QString::fromStdString(ScenarioFile));

    FormCreate();
    CurrentPosition = StartPosition;

    // Viewpoints keep the values FormCreate wrote. Placement, then maximised;
    // each change of size puts the camera at the start position (1 unless
    // another was asked for) and shows the viewer.
    move(0, 0);
    resize(1024, 742);
    setWindowState(windowState() | Qt::WindowMaximized);

    MapsAnimating = false;
    AutoPlayOn = false;
    FlightActive = false;
    SetAutoPlay(start.AutoPlay);
    if (start.FullScreen)
        ViewFullScreenClick();
}

TFormMain::~TFormMain()
{
    if (FormMain == this)
        FormMain = nullptr;
    // The debug window is a child of this window and goes with it.
    FormDebug = nullptr;
    // The viewer's widget is a child of this window and goes with it; the
    // viewer object itself lives as long as its window.
    delete Viewer;
    Viewer = nullptr;
    if (SceneRoot) {
        SceneRoot->unref();
        SceneRoot = nullptr;
    }
}

void TFormMain::FormCreate()
{
    // 1. The window comes up with its label, and the viewer binding is
    //    initialised with it. The label is painted before the long load.
    show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    SoQt::init(this);
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // 2.
    SceneRoot = nullptr;
    Viewer = nullptr;

    // 3. The debug window, hidden.
    FormDebug = new TFormDebug(this);
    FormDebug->setVisible(false);

    // 4. - 6.
    InitViewpoints();
    CreateSceneRoot();
    LoadScenario();

    // 7. - 17. The examiner viewer, embedded and configured; still hidden.
    Viewer = new SoQtExaminerViewer(centralwidget, nullptr, TRUE, SoQtFullViewer::BUILD_ALL,
                                    SoQtViewer::BROWSER);
    Viewer->setSceneGraph(SceneRoot);
    // SoQt writes a component's title into its top-level window's caption;
    // the main window keeps the caption of its form.
    const QString caption = windowTitle();
    Viewer->setTitle(ViewerTitle);
    setWindowTitle(caption);
    Viewer->setViewing(FALSE);
    Viewer->setHeadlight(TRUE);
    Viewer->setDecoration(FALSE);
    Viewer->setPopupMenuEnabled(FALSE);
    Viewer->setTransparencyType(SoGLRenderAction::BLEND);
    Viewer->setBackgroundColor(SbColor(0, 0, 0));
    Viewer->setDrawStyle(SoQtViewer::STILL, SoQtViewer::VIEW_AS_IS);
    Viewer->setDrawStyle(SoQtViewer::INTERACTIVE, SoQtViewer::VIEW_BBOX);

    // The viewer's widget covers the window's face below the menu bar and
    // follows its size. It stays hidden until the window is sized.
    auto* layout = new QVBoxLayout(centralwidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Viewer->getWidget());
    Viewer->getWidget()->hide();
}

void TFormMain::FormCanResize(int /*newWidth*/, int /*newHeight*/, bool& /*resize*/)
{
    if (!SceneRoot || !Viewer)
        return;
    SoCamera* camera = Viewer->getCamera();
    if (camera) {
        camera->position.setValue(Viewpoints[2 * StartPosition]);
        camera->pointAt(Viewpoints[2 * StartPosition + 1], scenario::Up);
    }
    // SoQt shows an embedded component by showing its parent; the viewer's
    // own widget is shown here.
    Viewer->show();
    Viewer->getWidget()->show();
    // The first paint of a newly shown GL widget can be lost on some X
    // servers: ask for one more once the window has settled.
    Viewer->scheduleRedraw();
    QTimer::singleShot(500, this, [this] {
        if (Viewer)
            Viewer->scheduleRedraw();
    });
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    bool resize = true;
    FormCanResize(event->size().width(), event->size().height(), resize);
}

void TFormMain::FileExitClick()
{
    QApplication::quit();
}

void TFormMain::ViewHeadlightClick()
{
    Viewer->setHeadlight(!Viewer->isHeadlight());
}

void TFormMain::ViewFullScreenClick()
{
    Viewer->setFullScreen(TRUE);
    // SoQt applies full screen to the viewer's parent, the window's face:
    // the window itself goes full screen with it.
    if (!LeaveFullScreen->isEnabled())
        WindowStateBeforeFullScreen = windowState();
    showFullScreen();
    LeaveFullScreen->setEnabled(true);
}

void TFormMain::LeaveFullScreenClick()
{
    if (!LeaveFullScreen->isEnabled())
        return;
    LeaveFullScreen->setEnabled(false);
    Viewer->setFullScreen(FALSE);
    setWindowState(WindowStateBeforeFullScreen);
}
