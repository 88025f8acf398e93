// The keyboard as a user meets it: Alt+letter on the main window opens the
// menu of that letter, every time, with real key events through Qt's
// shortcut map.
#include "tests/viewer/FormFixture.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// The menu of the window that is open now, if any.
QMenu* OpenMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Brings the window to the front with the keyboard focus: without a window
// manager, key events reach only the active window.
void Activate(QWidget& window)
{
    window.activateWindow();
    window.raise();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << "the main window never became active";
}

// Presses Alt+`key` on the window and returns the menu that opened.
QMenu* PressAlt(QWidget& window, Qt::Key key)
{
    QTest::keyClick(&window, key, Qt::AltModifier);
    if (!QTest::qWaitFor([] { return OpenMenu() != nullptr; }, 1000))
        return nullptr;
    return OpenMenu();
}

// Closes the open menu with Escape and leaves the menu bar the same way.
void CloseWithEscape(QWidget& window)
{
    for (int i = 0; i < 3 && OpenMenu(); ++i)
        QTest::keyClick(OpenMenu(), Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_Escape);
    QApplication::processEvents();
}

}  // namespace

TEST_F(FormTest, AltSOpensTheSoundsMenuEveryTime)
{
    OpenComplete();
    Activate(*Form);
    auto* sounds = Form->findChild<QMenu*>("Souncs1");
    for (int press = 1; press <= 4; ++press) {
        QMenu* menu = PressAlt(*Form, Qt::Key_S);
        EXPECT_EQ(menu, sounds) << "Alt+S, press " << press << ", opened "
                                << (menu ? menu->objectName().toStdString() : std::string("nothing"));
        CloseWithEscape(*Form);
        ASSERT_EQ(OpenMenu(), nullptr) << "Escape left a menu open";
    }
}

TEST_F(FormTest, EveryVisibleMenuOpensWithItsAltLetterTwiceInARow)
{
    OpenComplete();
    Activate(*Form);
    const struct {
        Qt::Key Key;
        const char* Menu;
    } cases[] = {
        {Qt::Key_F, "File1"}, {Qt::Key_P, "Positions1"}, {Qt::Key_S, "Souncs1"},
        {Qt::Key_M, "Maps1"}, {Qt::Key_V, "View1"},      {Qt::Key_H, "Help1"},
    };
    for (const auto& c : cases) {
        for (int press = 1; press <= 2; ++press) {
            QMenu* menu = PressAlt(*Form, c.Key);
            EXPECT_EQ(menu, Form->findChild<QMenu*>(c.Menu))
                << QKeySequence(c.Key | Qt::AltModifier).toString().toStdString() << ", press " << press
                << ", opened " << (menu ? menu->objectName().toStdString() : std::string("nothing"));
            CloseWithEscape(*Form);
        }
    }
    // Every key above opened a menu: none of them did anything else.
    EXPECT_TRUE(State->AutoPlayOn()) << "opening menus chose no command";
    EXPECT_TRUE(Dialogs.empty());
}
