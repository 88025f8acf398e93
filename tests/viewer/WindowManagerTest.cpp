// The window's state under a real window manager (openbox in Xvfb; see
// run-under-wm.sh): maximising, full screen and the way back are carried out
// by the window manager, so these tests wait for what it makes of the window
// and check the geometry the user sees, not only the state Qt was asked for.
#include "tests/viewer/FormFixture.h"

#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <sstream>

namespace {

// Long enough for any window manager on a loaded machine; a window that
// gets there returns at once.
constexpr int Settle = 10000;

std::string Text(const QRect& r)
{
    std::ostringstream text;
    text << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
    return text.str();
}

}  // namespace

class WindowManagerTest : public FormTest {
protected:
    void OpenAndSettle()
    {
        OpenComplete();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get())) << "the window manager never gave the window focus";
        Screen = Form->screen();
        ASSERT_NE(Screen, nullptr);
        ASSERT_TRUE(Await([this] { return FillsWorkArea(); }))
            << "the window never filled the work area: it is " << Text(Form->geometry()) << ", the work area "
            << Text(Screen->availableGeometry());
        Maximised = Form->geometry();
    }
    // Waits until `done` holds; false when the window manager never got there.
    template <typename F>
    bool Await(F done)
    {
        return QTest::qWaitFor(done, Settle);
    }
    // The window's face spans the work area from side to side and down to
    // its bottom, with only the title bar above it (the frame as Qt reports
    // it can lag behind the window manager's decoration).
    bool FillsWorkArea()
    {
        const QRect area = Screen->availableGeometry(), face = Form->geometry();
        return area.contains(face) && face.left() == area.left() && face.right() == area.right() &&
               face.bottom() == area.bottom();
    }
    // The maximised window as the window manager first made it.
    bool IsMaximisedAsAtStart() { return Form->geometry() == Maximised; }
    bool FillsScreen() { return Form->geometry() == Screen->geometry(); }
    // The viewer covers the window's face: all of it below the menu bar.
    void ExpectViewerCoversTheFace()
    {
        QWidget* face = Form->centralWidget();
        QWidget* viewer = State->Viewer()->getWidget();
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(viewer->geometry(), face->rect()) << "the viewer does not follow the window's size";
        EXPECT_EQ(face->geometry().bottom(), Form->rect().bottom());
    }
    // Flies to position `n` (1..4) and lands there.
    void LandAt(int n)
    {
        const char* items[] = {"PositionsPos1", "PositionsPos2", "PositionsPos3", "PositionsPos4"};
        State->Item(items[n - 1])->trigger();
        State->FinishFlight();
        ASSERT_LT((State->CameraPosition() - State->Viewpoints()[2 * (n - 1)]).length(), 1e-4f);
    }
    // Chooses a menu item with the keyboard: Alt+`menuKey`, then `itemKey`.
    void ChooseWithKeys(Qt::Key menuKey, Qt::Key itemKey)
    {
        QTest::keyClick(Form.get(), menuKey, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000))
            << "Alt+" << char(menuKey) << " opened no menu";
        QTest::keyClick(QApplication::activePopupWidget(), itemKey);
    }

    QScreen* Screen = nullptr;
    QRect Maximised;
};

TEST_F(WindowManagerTest, StartsMaximisedOverTheWholeWorkAreaAtPosition1)
{
    OpenAndSettle();
    EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized);
    ExpectViewerCoversTheFace();
    EXPECT_EQ(State->CameraPosition(), State->Viewpoints()[0]);
    EXPECT_TRUE(Form->findChild<QMenuBar*>("MainMenu")->isVisible());
}

TEST_F(WindowManagerTest, FullScreenFromTheKeyboardCoversTheScreenAndEscapeGoesBack)
{
    OpenAndSettle();
    ASSERT_NE(Maximised, Screen->geometry()) << "a maximised window that covers the screen shows nothing here";
    LandAt(3);

    // View > Full Screen with the keyboard: the window covers the screen,
    // frame and all, and the change of size puts the camera at position 1.
    ChooseWithKeys(Qt::Key_V, Qt::Key_F);
    EXPECT_TRUE(Await([this] { return Form->geometry() == Screen->geometry(); }))
        << "in full screen the window is " << Text(Form->geometry()) << ", the screen " << Text(Screen->geometry());
    EXPECT_TRUE(Form->isFullScreen());
    EXPECT_TRUE(State->Viewer()->isFullScreen());
    ExpectViewerCoversTheFace();
    EXPECT_EQ(State->CameraPosition(), State->Viewpoints()[0]);
    EXPECT_EQ(State->CurrentPosition(), 2) << "the choice of position stays";

    // Escape: back to the maximised window, again at position 1.
    LandAt(3);
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_TRUE(Await([this] { return IsMaximisedAsAtStart(); }))
        << "after Escape the window is " << Text(Form->geometry()) << ", maximised it was " << Text(Maximised);
    EXPECT_FALSE(Form->isFullScreen());
    EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized) << "Escape brings back the maximised window";
    EXPECT_FALSE(State->Viewer()->isFullScreen());
    ExpectViewerCoversTheFace();
    EXPECT_EQ(State->CameraPosition(), State->Viewpoints()[0]);

    // A second Escape changes nothing.
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    QTest::qWait(300);
    EXPECT_TRUE(IsMaximisedAsAtStart()) << Text(Form->geometry());
}

TEST_F(WindowManagerTest, RestoredAndResizedWindowGoesBackToPosition1)
{
    OpenAndSettle();

    // Restored: the size set before maximising comes back.
    LandAt(2);
    Form->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(Await([this] { return Form->size() == QSize(1024, 742); }))
        << "restored to " << Text(Form->geometry());
    EXPECT_EQ(State->CameraPosition(), State->Viewpoints()[0]);

    // Resized: again position 1, and the check mark stays.
    LandAt(4);
    Form->resize(800, 600);
    EXPECT_TRUE(Await([this] { return Form->size() == QSize(800, 600); })) << "resized to " << Text(Form->geometry());
    ExpectViewerCoversTheFace();
    EXPECT_EQ(State->CameraPosition(), State->Viewpoints()[0]);
    EXPECT_TRUE(State->Item("PositionsPos4")->isChecked());

    // Never smaller than 400 x 300, whatever is asked.
    Form->resize(100, 100);
    QTest::qWait(300);
    EXPECT_GE(Form->width(), 400);
    EXPECT_GE(Form->height(), 300);
}
