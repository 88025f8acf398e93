// The debug window under a virtual X server: its form, Clear, and Save with
// the save dialog replaced (or driven) so that no test waits on it.
#include "TFormDebug.h"

#include "Unrtf.h"
#include "tests/platform/FileSizeLimit.h"
#include "platform/Dialogs.h"
#include "platform/RtfWriter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

using namespace testing_rtf;

namespace {

// Each test gets a fresh form owned by Owner, its own temporary folder, and a record of every
// dialog event the platform layer reports.
class DebugWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Form = new TFormDebug(&Owner);
        // Each dialog event is appended to Dialogs, so a test can assert that no box appeared or
        // that exactly one did.
        platform::SetDialogObserver([this](const platform::TDialogEvent& e) { Dialogs.push_back(e); });
    }
    void TearDown() override
    {
        // The observer captures `this`, so it is removed before the fixture is destroyed. The form
        // is then deleted explicitly, ahead of its owner.
        platform::SetDialogObserver(nullptr);
        delete Form;
    }

    // The save dialog answers with `name` (a path in the test's folder when
    // relative), or cancels for an empty one.
    void ChooseFile(const QString& name)
    {
        // The runner takes the place of the save dialog. It records the FileName the form offered,
        // and returning false stands for Cancel.
        Form->SaveDialog.Runner = [this, name](TSaveDialog& dialog) {
            Offered.push_back(dialog.FileName);
            if (name.isEmpty())
                return false;
            // Absolute names are used as they are. Relative names are placed in the test's folder.
            dialog.FileName = QDir::isAbsolutePath(name) ? name : Dir.filePath(name);
            return true;
        };
    }

    std::string Path(const QString& name) { return Dir.filePath(name).toStdString(); }

    QWidget Owner;
    TFormDebug* Form = nullptr;
    // The temporary folder is removed, with everything in it, when the fixture goes.
    QTemporaryDir Dir;
    std::vector<platform::TDialogEvent> Dialogs;
    std::vector<QString> Offered;
};

TEST_F(DebugWindow, FormHasItsCaptionBoundsAndComponents)
{
    EXPECT_EQ(Form->windowTitle(), QString("  Ardenvoll  :   Debug"));
    EXPECT_EQ(Form->geometry(), QRect(565, 222, 383, 306));
    EXPECT_TRUE(Form->isWindow()) << "the debug window is a window of its own";
    EXPECT_EQ(Form->parentWidget(), &Owner) << "the main window owns it";
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
    // Masking with Qt::WindowType_Mask isolates the window type from hint flags such as
    // stay-on-top.
    EXPECT_EQ(Form->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(Form->isVisible());

    EXPECT_EQ(Form->Button1->text(), QString("&Clear"));
    EXPECT_EQ(Form->Button2->text(), QString("&Save ..."));
    EXPECT_EQ(Form->Button1->parentWidget(), Form->Panel1);
    EXPECT_EQ(Form->Button2->parentWidget(), Form->Panel1);
    EXPECT_EQ(Form->RichEdit->parentWidget(), Form->Panel2);
    EXPECT_EQ(Form->Button1->geometry(), QRect(88, 16, 81, 25));
    EXPECT_EQ(Form->Button2->geometry(), QRect(8, 16, 75, 25));
    EXPECT_EQ(Form->RichEdit->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(Form->RichEdit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(Form->RichEdit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(Form->RichEdit->toPlainText().isEmpty());
    EXPECT_TRUE(Form->RichEdit->acceptRichText());
    EXPECT_EQ(Form->SaveDialog.Filter, QString("Text File|*.txt"));
    EXPECT_EQ(Form->SaveDialog.FileName, QString("*.txt"));
    EXPECT_EQ(Form->SaveDialog.DefaultExt, QString("txt"));

    // "&Clear" comes first in the tab order, then "&Save ...", then the text
    std::vector<QWidget*> tabOrder;
    // This walks the focus chain from the form around and back to the form, keeping only widgets
    // reachable with Tab.
    for (QWidget* w = Form->nextInFocusChain(); w != Form; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            tabOrder.push_back(w);
    EXPECT_EQ(tabOrder, (std::vector<QWidget*>{Form->Button1, Form->Button2, Form->RichEdit}));

    // panel 1 across the top, 45 high; panel 2 fills the rest
    Form->show();
    // Layouts are applied only once the form is shown and events are processed, so the panel
    // geometries are checked after both.
    QApplication::processEvents();
    EXPECT_EQ(Form->Panel1->geometry(), QRect(0, 0, Form->width(), 45));
    EXPECT_EQ(Form->Panel2->geometry(), QRect(0, 45, Form->width(), Form->height() - 45));
    EXPECT_EQ(Form->RichEdit->geometry(), QRect(0, 0, Form->width(), Form->height() - 45));
}

TEST_F(DebugWindow, ClearEmptiesTheText)
{
    Form->Button1->click();
    EXPECT_TRUE(Form->RichEdit->toPlainText().isEmpty());
    Form->RichEdit->setPlainText("list \"sounds\"\n5 chunks");
    Form->Button1->click();
    EXPECT_TRUE(Form->RichEdit->toPlainText().isEmpty());
    EXPECT_TRUE(Dialogs.empty());
}

TEST_F(DebugWindow, SaveWritesTheTextAsRtfThatReadsBack)
{
    // Braces and backslashes are special in RTF, so they must come through escaped. The text also
    // holds a blank line.
    const QString text = "Chunk list {sounds}\n  C:\\resources\\Default.wav\n\nend";
    Form->RichEdit->setPlainText(text);
    ChooseFile("report.txt");
    Form->Button2->click();

    ASSERT_EQ(Offered.size(), 1u);
    EXPECT_EQ(Offered[0], QString("*.txt")) << "the dialog offers *.txt";
    const std::string saved = ReadFile(Path("report.txt"));
    EXPECT_EQ(saved, platform::DocumentToRtf(*Form->RichEdit->document()));
    bool ok = false;
    // The two leading blanks come back from unrtf as one.
    EXPECT_EQ(UnrtfText(Path("report.txt"), ok), "Chunk list {sounds}\n C:\\resources\\Default.wav\n\nend")
        << "(unrtf shows runs of blanks as one)";
    EXPECT_TRUE(ok);
    EXPECT_EQ(Form->RichEdit->toPlainText(), text) << "saving keeps the text";
    EXPECT_TRUE(Dialogs.empty());
}

TEST_F(DebugWindow, NameWithoutExtensionGetsTxt)
{
    // No extension gets .txt and an existing extension is kept. A dot in a folder name does not
    // count as an extension.
    struct TCase {
        QString Chosen;
        QString Written;
    } cases[] = {
        {"report", "report.txt"},
        {"notes.rtf", "notes.rtf"},
        {"dotted.dir/plain", "dotted.dir/plain.txt"},
    };
    ASSERT_TRUE(QDir(Dir.path()).mkdir("dotted.dir"));
    Form->RichEdit->setPlainText("x");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Chosen.toStdString());
        ChooseFile(c.Chosen);
        Form->Button2->click();
        EXPECT_TRUE(QFile::exists(Dir.filePath(c.Written)));
        if (c.Chosen != c.Written) {
            // The extension is added before writing, so no file exists under the bare name.
            EXPECT_FALSE(QFile::exists(Dir.filePath(c.Chosen)));
        }
    }
}

TEST_F(DebugWindow, SaveReplacesAnExistingFile)
{
    {
        QFile old(Dir.filePath("old.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old file is far longer than the new RTF, so an exact match shows it was truncated
        // rather than partly overwritten.
        old.write(QByteArray(100000, 'x'));
    }
    Form->RichEdit->setPlainText("short");
    ChooseFile("old.txt");
    Form->Button2->click();
    EXPECT_EQ(ReadFile(Path("old.txt")), platform::DocumentToRtf(*Form->RichEdit->document()));
}

TEST_F(DebugWindow, EmptyTextSavesAnEmptyDocument)
{
    ChooseFile("empty.txt");
    Form->Button2->click();
    // An empty document must produce the same bytes as TextToRtf of an empty string.
    EXPECT_EQ(ReadFile(Path("empty.txt")), platform::TextToRtf(QString()));
    bool ok = false;
    EXPECT_EQ(UnrtfText(Path("empty.txt"), ok), "");
    EXPECT_TRUE(ok);
}

TEST_F(DebugWindow, CancelWritesNothing)
{
    Form->RichEdit->setPlainText("kept");
    // An empty name makes the runner return false, as when the user cancels.
    ChooseFile("");
    Form->Button2->click();
    EXPECT_EQ(Offered.size(), 1u);
    // Nothing at all is created in the folder, not even an empty file.
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_EQ(Form->RichEdit->toPlainText(), QString("kept"));
}

TEST_F(DebugWindow, FileThatCannotBeCreatedGivesAnErrorBoxAndKeepsTheText)
{
    Form->RichEdit->setPlainText("precious");
    // The parent folder does not exist, so the file cannot be created.
    const QString missing = Dir.filePath("no-such-folder/log.txt");
    ChooseFile(missing);
    Form->Button2->click();
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Kind, platform::TDialogEvent::Exception);
    EXPECT_NE(Dialogs[0].Text.find(missing.toStdString()), std::string::npos) << Dialogs[0].Text;
    EXPECT_EQ(Form->RichEdit->toPlainText(), QString("precious"));

    // a folder of that name
    ASSERT_TRUE(QDir(Dir.path()).mkdir("taken.txt"));
    ChooseFile("taken.txt");
    Form->Button2->click();
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_NE(Dialogs[1].Text.find("taken.txt"), std::string::npos) << Dialogs[1].Text;
    EXPECT_EQ(Form->RichEdit->toPlainText(), QString("precious"));
}

TEST_F(DebugWindow, SaveThatFailsHalfwayKeepsTheExistingFile)
{
    const QByteArray old = "{\\rtf1 the report saved yesterday}";
    {
        QFile file(Dir.filePath("report.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    // Text longer than the file-size limit: the write fails after it began.
    Form->RichEdit->setPlainText(QString(20000, QLatin1Char('w')));
    ChooseFile("report.txt");
    {
        // The limit is scoped to this block, so the checks below read files without it.
        TFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.Applied);
        Form->Button2->click();
    }
    ASSERT_EQ(Dialogs.size(), 1u) << "a failed save must be reported";
    EXPECT_EQ(Dialogs[0].Kind, platform::TDialogEvent::Exception);
    EXPECT_NE(Dialogs[0].Text.find(Path("report.txt")), std::string::npos) << Dialogs[0].Text;
    EXPECT_EQ(ReadFile(Path("report.txt")), old.toStdString()) << "the failed save damaged the existing file";
    // The existing file must survive unchanged, and no other entry may be left in the folder.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"report.txt"})
        << "a temporary file was left behind";
    EXPECT_EQ(Form->RichEdit->toPlainText(), QString(20000, QLatin1Char('w'))) << "the text is kept";
}

// The real dialog, answered from inside its own event loop.
TEST_F(DebugWindow, TheSaveDialogOffersTextFilesAndAddsTheExtension)
{
    Form->RichEdit->setPlainText("through the dialog");
    QStringList filters;
    bool overwritePrompt = true;
    const QString chosen = Dir.filePath("picked");
    // A zero-delay timer fires once the modal dialog's own event loop is running. It records the
    // dialog's filters and overwrite option, then picks a file and accepts.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        filters = dialog->nameFilters();
        overwritePrompt = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(chosen);
        // DirectConnection calls accept at once, inside the timer callback.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    QTimer guard;  // never let a dialog that was not found hang the test
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    // After 5 seconds, any modal widget still open is closed, so a dialog the first callback
    // missed cannot block the test.
    guard.start(5000);
    Form->Button2->click();
    EXPECT_EQ(filters, QStringList{"Text File (*.txt)"});
    EXPECT_FALSE(overwritePrompt) << "an existing file is replaced without asking";
    // The dialog was given a name without an extension, so the file written is that name plus
    // .txt.
    EXPECT_TRUE(QFile::exists(chosen + ".txt"));
}

}  // namespace

int main(int argc, char** argv)
{
    // Widgets need the QApplication, so it is created before any test makes a form.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
