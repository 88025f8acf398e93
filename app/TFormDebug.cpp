#include "TFormDebug.h"

#include "ui_TFormDebug.h"

#include <QPushButton>
#include <QTextEdit>

TFormDebug::TFormDebug(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), ui(new Ui::TFormDebug) {
    ui->setupUi(this);
    Panel1 = ui->Panel1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Panel2 = ui->Panel2;
    RichEdit = ui->RichEdit;
    connect(Button1, &QPushButton::clicked, this, &TFormDebug::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFormDebug::Button2Click);
}

TFormDebug::~TFormDebug() { delete ui; }

void TFormDebug::Button1Click() { RichEdit->clear(); }

void TFormDebug::Button2Click() {}
