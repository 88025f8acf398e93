// The program's entry: the application object, the main window, the event
// loop. An exception that escapes start-up or reaches the event loop is shown
// in the application's error box, never lost.
#include "app/TFormMain.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <exception>

namespace {

// The application object: every event is delivered inside a handler that
// shows an escaping exception in the error box, and the loop goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            platform::ShowException(e.what());
        } catch (...) {
            platform::ShowException("");
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Tallivor VR"));
    try {
        TFormMain form;
        FormMain = &form;
        form.show();
        int result = application.exec();
        FormMain = nullptr;
        return result;
    } catch (const std::exception& e) {
        platform::ShowException(e.what());
    } catch (...) {
        platform::ShowException("");
    }
    return 0;
}
