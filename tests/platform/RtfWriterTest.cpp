// The RTF writer: escapes, paragraphs, Unicode, and documents that a real
// reader (unrtf) reads back as the text that was written.
#include "platform/RtfWriter.h"

#include "Unrtf.h"

#include <QApplication>
#include <QString>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <cstdio>

using namespace platform;
using namespace testing_rtf;

namespace {

// The header ends with this string and the document with BodyEnd; Body cuts the text out between
// them.
const std::string BodyStart = "\\viewkind4\\pard\\f0\\fs16 ";
const std::string BodyEnd = "\n}\n";

// What the document holds between its header and its closing brace.
std::string Body(const std::string& rtf)
{
    // With rtf = header + "hi\n}\n", begin points at BodyStart and the result is "hi".
    const size_t begin = rtf.find(BodyStart);
    if (begin == std::string::npos || rtf.size() < BodyEnd.size() ||
        rtf.compare(rtf.size() - BodyEnd.size(), BodyEnd.size(), BodyEnd) != 0)
        return "<not an RTF document of the writer>";
    // Length = whole size minus the closing part minus everything up to and including BodyStart.
    return rtf.substr(begin + BodyStart.size(), rtf.size() - BodyEnd.size() - begin - BodyStart.size());
}

// An RTF document: opens with {\rtf1, braces balance outside escapes and
// close at the end, 7-bit bytes only.
::testing::AssertionResult WellFormed(const std::string& rtf)
{
    if (rtf.compare(0, 6, "{\\rtf1") != 0)
        return ::testing::AssertionFailure() << "does not open with {\\rtf1";
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        const unsigned char c = rtf[i];
        if (c >= 0x80)
            return ::testing::AssertionFailure() << "8-bit byte at " << i;
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // Closing the outermost group: only CR or LF may follow, and find_first_not_of past
            // the end gives npos.
            if (--depth == 0 && rtf.find_first_not_of("\r\n", i + 1) != std::string::npos)
                return ::testing::AssertionFailure() << "text after the closing brace at " << i;
            // A } with no open group takes depth to -1, which the first test lets through and this
            // one reports.
            if (depth < 0)
                return ::testing::AssertionFailure() << "unbalanced } at " << i;
        }
    }
    if (depth != 0)
        return ::testing::AssertionFailure() << depth << " groups left open";
    return ::testing::AssertionSuccess();
}

struct TEscapeCase {
    const char* Name;
    QString Text;
    std::string Body;
};

TEST(RtfWriter, EscapesEveryCharacterAsRtfRequires)
{
    const TEscapeCase cases[] = {
        {"plain", "Chunk list", "Chunk list"},
        {"backslash", "C:\\scenes\\a.iv", "C:\\\\scenes\\\\a.iv"},
        {"braces", "{x} }{", "\\{x\\} \\}\\{"},
        {"tab", "a\tb", "a\\tab b"},
        {"paragraphs", "one\ntwo", "one\\par\ntwo"},
        {"CR LF is one break", "one\r\ntwo\rthree", "one\\par\ntwo\\par\nthree"},
        {"empty paragraphs", "\n\n", "\\par\n\\par\n"},
        {"line break inside a paragraph", QString("a") + QChar(0x2028) + "b", "a\\line b"},
        {"paragraph separator", QString("a") + QChar(0x2029) + "b", "a\\par\nb"},
        {"Latin-1 keeps its code page 1252 fallback", QString::fromUtf8("\xC3\xA9t\xC3\xA9"), "\\u233\\'e9t\\u233\\'e9"},
        {"outside code page 1252", QString::fromUtf8("\xE2\x82\xAC \xE4\xB8\xAD"), "\\u8364\\'3f \\u20013\\'3f"},
        {"above 32767 is negative", QString(QChar(0xFFFD)), "\\u-3\\'3f"},
        {"surrogate pair as two code units", QString::fromUtf8("\xF0\x9D\x84\x9E"), "\\u-10188\\'3f\\u-8930\\'3f"},
        {"control characters", QString("a") + QChar(0x01) + QChar(0x7F), "a\\'01\\'7f"},
        {"empty", "", ""},
    };
    for (const TEscapeCase& c : cases) {
        // Tags every failure inside the loop with the case's name.
        SCOPED_TRACE(c.Name);
        const std::string rtf = TextToRtf(c.Text);
        EXPECT_TRUE(WellFormed(rtf));
        EXPECT_EQ(Body(rtf), c.Body);
    }
}

TEST(RtfWriter, UnrtfReadsBackTheText)
{
    // Quotes, braces, backslashes and an empty paragraph in one text, which unrtf must hand back
    // byte for byte.
    const std::string text = "Chunk list \"sounds\": 5 chunks\n{ default, sound_A } \\ C:\\x\n\nlast line, after an empty one";
    const std::string path = WriteTempFile("roundtrip", TextToRtf(QString::fromStdString(text)));
    bool ok = false;
    EXPECT_EQ(UnrtfText(path, ok), text);
    EXPECT_TRUE(ok) << "unrtf (scripts/install-deps) could not read the document";
    std::remove(path.c_str());
}

TEST(RtfWriter, UnrtfReadsBackNonAsciiText)
{
    const QString text = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 5 \xE4\xB8\xAD" "a");
    const std::string path = WriteTempFile("unicode", TextToRtf(text));
    bool ok = false;
    // The HTML form is used because its entities show which characters unrtf decoded; &#20013; is
    // U+4E2D.
    const std::string body = UnrtfHtmlBody(path, ok);
    EXPECT_TRUE(ok);
    EXPECT_NE(body.find("Gr&uuml;&szlig;e &euro; 5 &#20013;a"), std::string::npos) << body;
    std::remove(path.c_str());
}

TEST(RtfWriter, EmptyTextIsAValidEmptyDocument)
{
    const std::string rtf = TextToRtf(QString());
    EXPECT_TRUE(WellFormed(rtf));
    const std::string path = WriteTempFile("empty", rtf);
    bool ok = false;
    EXPECT_EQ(UnrtfText(path, ok), "");
    EXPECT_TRUE(ok);
    std::remove(path.c_str());

    QTextDocument document;
    // An empty QTextDocument must yield the very same bytes as empty text.
    EXPECT_EQ(DocumentToRtf(document), rtf);
}

TEST(RtfWriter, DocumentKeepsParagraphsAndEmphasis)
{
    QTextDocument document;
    document.setHtml("<p>plain <b>bold</b> <i>italic</i> <u>under</u></p><p>{next}</p>");
    const std::string rtf = DocumentToRtf(document);
    EXPECT_TRUE(WellFormed(rtf));
    // Emphasis becomes a group per run, paragraphs \par plus a newline, and braces in the text are
    // escaped.
    EXPECT_EQ(Body(rtf), "plain {\\b bold} {\\i italic} {\\ul under}\\par\n\\{next\\}");

    const std::string path = WriteTempFile("emphasis", rtf);
    bool ok = false;
    // unrtf's plain text drops the emphasis; its HTML below keeps the bold.
    EXPECT_EQ(UnrtfText(path, ok), "plain bold italic under\n{next}");
    const std::string html = UnrtfHtmlBody(path, ok);
    EXPECT_NE(html.find("<b>bold</b>"), std::string::npos) << html;
    std::remove(path.c_str());

    // a document's text is written as the same text would be
    QTextDocument plain;
    // Backslash, é and tab in a plain-text document must be written exactly as TextToRtf writes
    // the same text.
    plain.setPlainText(QString::fromUtf8("a\\b\n\xC3\xA9\tc"));
    EXPECT_EQ(DocumentToRtf(plain), TextToRtf(plain.toPlainText()));
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is made, so it starts without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
