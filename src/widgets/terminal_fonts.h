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

// The installed family a name stands for: a generic name ("monospace") becomes the family
// fontconfig picks for it; another name is itself when installed. Empty when not installed.
QString installedFamily(const QString& family);

// The first family of the list that is installed, has fixed pitch and has a glyph for "M" in
// `prototype` (its size, weight and style) with that family: the family glyph runs are drawn
// with. Empty when none is.
QString primaryFamily(const QStringList& families, const QFont& prototype);

// The raw font for a font (family, pixel size, weight, style), opened once.
QRawFont rawFont(const QFont& font);

}  // namespace pylon::TerminalFonts
