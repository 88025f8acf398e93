/*
 * Each dialog call first goes to Observed, which hands a TDialogEvent to the observer held in one
 * function-local slot and reports that it did. Only when no observer is set does the call show a
 * Qt message box or beep. SetDialogObserver replaces the slot, and passing an empty function turns
 * showing back on.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace platform {

namespace {
std::function<void(const TDialogEvent&)>& Observer()
{
    static std::function<void(const TDialogEvent&)> observer;
    return observer;
}

bool Observed(enum TDialogEvent::Kind kind, const std::string& text, const std::string& caption,
              unsigned style)
{
    if (!Observer())
        return false;
    Observer()(TDialogEvent{kind, text, caption, style});
    return true;
}

QString Title()
{
    // The application's name titles the boxes; the fixed name is used only when that name is
    // empty.
    return QApplication::applicationName().isEmpty() ? QStringLiteral("Tallivor VR")
                                                     : QApplication::applicationName();
}
}  // namespace

void ShowMessage(const std::string& text)
{
    if (Observed(TDialogEvent::Message, text, "", 0))
        return;
    QMessageBox::information(QApplication::activeWindow(), Title(), QString::fromUtf8(text.c_str()));
}

int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned style)
{
    if (Observed(TDialogEvent::Box, text, caption, style))
        return IDOK;
    QMessageBox box(owner);
    box.setWindowTitle(QString::fromUtf8(caption.c_str()));
    box.setText(QString::fromUtf8(text.c_str()));
    // Only the icon bits count: style 0x2040 masks to 0x40, the information icon, and any other
    // icon value shows none.
    box.setIcon((style & 0xF0) == MB_ICONINFORMATION ? QMessageBox::Information : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    if (style & MB_TASKMODAL)
        box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return IDOK;
}

void MessageBeep(unsigned type)
{
    // The beep type reaches only the observer, since the Qt beep has no variants.
    if (Observed(TDialogEvent::Beep, "", "", type))
        return;
    QApplication::beep();
}

void ShowException(const std::string& message)
{
    if (Observed(TDialogEvent::Exception, message, "", 0))
        return;
    QMessageBox::critical(QApplication::activeWindow(), Title(), QString::fromUtf8(message.c_str()));
}

void SetDialogObserver(std::function<void(const TDialogEvent&)> observer)
{
    Observer() = std::move(observer);
}

}  // namespace platform
