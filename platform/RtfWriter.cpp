/*
 * Builds RTF as a std::string: both entry points write the same header, their paragraphs and the
 * footer, and send every run of text through AppendText and AppendChar. TextToRtf splits plain
 * text into paragraphs at line ends. DocumentToRtf walks blocks and fragments, wrapping each
 * formatted run in a group.
 */
#include "platform/RtfWriter.h"

#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdio>

namespace platform {

namespace {

const char* const RtfHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"
    "{\\fonttbl{\\f0\\fnil\\fcharset0 MS Sans Serif;}}\n"
    "\\viewkind4\\pard\\f0\\fs16 ";
const char* const RtfFooter = "\n}\n";

// Appends one UTF-16 code unit of paragraph text.
void AppendChar(std::string& out, char16_t c)
{
    char buffer[16];
    if (c == u'\\' || c == u'{' || c == u'}') {
        out += '\\';
        out += char(c);
    } else if (c == u'\t') {
        out += "\\tab ";
    } else if (c == 0x2028) {
        out += "\\line ";
    } else if (c >= 0x20 && c < 0x7F) {
        // Printable ASCII is copied unchanged.
        out += char(c);
    } else if (c < 0x80) {
        // control characters as hexadecimal character codes
        std::snprintf(buffer, sizeof buffer, "\\'%02x", unsigned(c));
        out += buffer;
    } else {
        // the code unit, then the character for readers without Unicode: the
        // same character in code page 1252 where it has one there, else '?';
        // written as \'hh, so that no reader takes a following letter for it
        const unsigned fallback = (c >= 0xA0 && c <= 0xFF) ? unsigned(c) : 0x3Fu;
        std::snprintf(buffer, sizeof buffer, "\\u%d\\'%02x", int(int16_t(c)), fallback);
        out += buffer;
    }
}

void AppendText(std::string& out, const QString& text)
{
    for (QChar c : text) {
        // U+FFFC marks an embedded object and is dropped rather than written.
        if (c.unicode() == QChar::ObjectReplacementCharacter)
            continue;
        AppendChar(out, c.unicode());
    }
}

void AppendParagraphEnd(std::string& out) { out += "\\par\n"; }

}  // namespace

std::string TextToRtf(const QString& text)
{
    std::string out = RtfHeader;
    QString paragraph;
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || c == u'\r' || c == 0x2029) {
            // "\r\n" counts as one paragraph end, so "a\r\nb" gives a\par and then b, not an empty
            // paragraph between them.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            AppendText(out, paragraph);
            AppendParagraphEnd(out);
            paragraph.clear();
        } else {
            paragraph += text[i];
        }
    }
    // The last paragraph has no \par, so text ending in "\n" ends with an empty paragraph, and
    // empty text gives only header and footer.
    AppendText(out, paragraph);
    out += RtfFooter;
    return out;
}

std::string DocumentToRtf(const QTextDocument& document)
{
    std::string out = RtfHeader;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // \par goes between blocks and never after the last one, matching TextToRtf.
        if (block != document.begin())
            AppendParagraphEnd(out);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            // Any weight above Normal, such as DemiBold or Bold, counts as bold.
            const bool bold = format.fontWeight() > QFont::Normal;
            const bool italic = format.fontItalic();
            const bool underline = format.fontUnderline();
            const bool group = bold || italic || underline;
            if (group) {
                out += '{';
                if (bold)
                    out += "\\b";
                if (italic)
                    out += "\\i";
                if (underline)
                    out += "\\ul";
                out += ' ';
            }
            AppendText(out, fragment.text());
            if (group)
                out += '}';
        }
    }
    out += RtfFooter;
    return out;
}

}  // namespace platform
