// Writing text as a rich-text (RTF) document: what the debug window saves.
//
// The document is RTF 1 with one font; every paragraph of the text becomes
// one RTF paragraph. `\`, `{` and `}` are escaped, a tab becomes \tab, a line
// break inside a paragraph \line, and every character outside printable
// ASCII is written as \uN\'hh (N the signed 16-bit value of each UTF-16
// code unit, hh the character shown by readers without Unicode: the same
// character in code page 1252, or '?'). Control characters become \'hh. An
// empty text gives a valid document without paragraphs.
#pragma once

#include <string>

class QString;
class QTextDocument;

namespace platform {

// The text as an RTF document. Paragraphs end at "\n", "\r\n", "\r" and
// U+2029; U+2028 is a line break inside a paragraph.
std::string TextToRtf(const QString& text);

// The document's text as an RTF document, with bold, italic and underlined
// runs kept; embedded objects are left out.
std::string DocumentToRtf(const QTextDocument& document);

}  // namespace platform
