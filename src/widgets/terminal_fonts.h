// Font look-ups shared by every terminal view of the process. Resolving a family list asks
// fontconfig (substitution rules, matching) and opening a raw font loads a font engine; both
// cost milliseconds, and every pane of a window asks the same questions, so the answers are
// kept for the life of the process.
#pragma once

#include <QFont>
#include <QRawFont>
#include <QString>
#include <QStringList>

namespace pylon::TerminalFonts {

// The name to open a family by: a generic name ("monospace") is itself, and fontconfig picks
// the font when it is opened; another name is itself when installed. Empty when not installed.
QString installedFamily(const QString& family);

// Whether the font's Latin letters and punctuation all advance the same width.
bool looksMonospaced(const QRawFont& raw);

// The first family of the list that is installed and monospaced in `prototype` (its size,
// weight and style): the family glyph runs are drawn with. Empty when none is.
QString primaryFamily(const QStringList& families, const QFont& prototype);

// The raw font for a font (family, pixel size, weight, style), opened once.
QRawFont rawFont(const QFont& font);

}  // namespace pylon::TerminalFonts
