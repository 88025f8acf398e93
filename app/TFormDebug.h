// The debug window: a tool window owned by the main window with a rich-text
// area that collects diagnostic text, a button that clears it and a button
// that saves it as a rich-text file.
#pragma once

#include <QWidget>
#include <QString>
#include <functional>

class QPushButton;
class QTextEdit;

namespace Ui {
class TFormDebug;
}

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

public slots:
    void Button1Click();
    void Button2Click();

private:
    Ui::TFormDebug* ui;
};
