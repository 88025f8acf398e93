// Message boxes and beeps: the stand-in for the platform's plain message
// dialog, its message box, its beep and the application's error box. Tests
// install an observer so that no test waits on a modal box.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace platform {

constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_ICONINFORMATION = 0x0040;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1;

// The plain message dialog with an OK button; returns when it is closed.
void ShowMessage(const std::string& text);
// A message box owned by `owner` (may be null) with `caption` and `style`;
// returns IDOK when it is closed.
int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned style);
// The simple beep (0xFFFFFFFF) or a system sound.
void MessageBeep(unsigned type);
// The application's error box for an exception that reached the event loop
// or escaped start-up.
void ShowException(const std::string& message);

// What a dialog call would show. With an observer installed no dialog is
// shown: the observer gets the call instead and MessageBox returns IDOK.
struct TDialogEvent {
    enum Kind { Message, Box, Beep, Exception } Kind;
    std::string Text;
    std::string Caption;
    unsigned Style = 0;
};
void SetDialogObserver(std::function<void(const TDialogEvent&)> observer);

}  // namespace platform
