// The debug window: a tool window owned by the main window, holding a
// rich-text area with a button that empties it and a button that saves its
// content as a rich-text file. The main window creates it hidden.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QTextEdit;

namespace Ui {
class TFormDebug;
}

// The save dialog of the debug window: its filter, initial name and default
// extension. `Execute` asks for a file name and returns false when the user
// cancels; `FileName` then holds the chosen name, with ".<DefaultExt>" added
// when the name has no extension. Tests replace the dialog through `Runner`,
// which gets the dialog and returns what the user would have chosen.
struct TSaveDialog {
    QString Filter = QStringLiteral("Text File|*.txt");
    QString FileName = QStringLiteral("*.txt");
    QString DefaultExt = QStringLiteral("txt");
    std::function<bool(TSaveDialog& dialog)> Runner;

    bool Execute(QWidget* parent);
};

class TFormDebug : public QWidget {
    Q_OBJECT

public:
    explicit TFormDebug(QWidget* owner);
    ~TFormDebug() override;

    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;  // "&Clear"
    QPushButton* Button2 = nullptr;  // "&Save ..."
    QWidget* Panel2 = nullptr;
    QTextEdit* RichEdit = nullptr;
    TSaveDialog SaveDialog;

public slots:
    // Empties the text area.
    void Button1Click();
    // Asks for a file name and saves the text area there as an RTF document,
    // replacing any file of that name. Cancel does nothing; a file that
    // cannot be created is reported in the error box, and the text stays.
    void Button2Click();

private:
    Ui::TFormDebug* ui;
};
