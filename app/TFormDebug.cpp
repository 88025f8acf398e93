#include "TFormDebug.h"

#include "platform/Dialogs.h"
#include "platform/PlatformErrors.h"
#include "platform/ReplaceFile.h"
#include "platform/RtfWriter.h"
#include "ui_TFormDebug.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTextEdit>

#include <exception>
#include <string>

namespace {

// "Text File|*.txt" (description|patterns pairs) as a dialog name filter.
QStringList NameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") +
                       QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                       QLatin1Char(')');
    return filters;
}

// Writes `bytes` to `path`, replacing the file whole; throws EFCreateError
// naming the file when it cannot be created or written, and an existing file
// stays as it was.
void WriteFile(const QString& path, const std::string& bytes)
{
    if (!platform::WriteFileReplacing(QFile::encodeName(path).toStdString(), bytes.data(), bytes.size()))
        throw EFCreateError(path.toStdString());
}

}  // namespace

bool TSaveDialog::Execute(QWidget* parent)
{
    bool chosen;
    if (Runner) {
        chosen = Runner(*this);
    } else {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // the file is replaced without asking, as the window has always done
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setNameFilters(NameFilters(Filter));
        dialog.selectFile(FileName);
        chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        if (chosen)
            FileName = dialog.selectedFiles().first();
    }
    if (!chosen || FileName.isEmpty())
        return false;
    if (!DefaultExt.isEmpty() && QFileInfo(FileName).suffix().isEmpty() &&
        !FileName.endsWith(QLatin1Char('.')))
        FileName += QLatin1Char('.') + DefaultExt;
    return true;
}

TFormDebug::TFormDebug(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), ui(new Ui::TFormDebug)
{
    ui->setupUi(this);
    // the form description sizes the window; its place is set here
    move(565, 222);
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

void TFormDebug::Button2Click()
{
    if (!SaveDialog.Execute(this))
        return;
    try {
        WriteFile(SaveDialog.FileName, platform::DocumentToRtf(*RichEdit->document()));
    } catch (const std::exception& error) {
        platform::ShowException(error.what());
    }
}
