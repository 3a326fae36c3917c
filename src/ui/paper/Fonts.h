// The one place that maps the faces the notebook views name (Avenir Next, DIN, the system font) to the
// open-licence fonts this system ships with: Lato for Avenir Next, Roboto Condensed and Roboto for DIN,
// EB Garamond for the serif design.
#pragma once

#include <QFont>
#include <QString>

namespace Fonts {
// The face a PostScript name stands for. Sizes are in logical pixels (the original's points), halves
// kept.
QFont named(const QString& postScriptName, qreal size);
// Avenir Next's face for a weight: medium gives "AvenirNext-Medium", semibold and bold give
// "AvenirNext-DemiBold", every other weight "AvenirNext-Regular".
QString avenirFace(QFont::Weight weight);
// Upper-case titles and labels: "DINCondensed-Bold" with letter spacing 1.2.
QFont dinCondensed(qreal size);
// Numbers and times: "DINAlternate-Bold", whose digits are all one width.
QFont dinAlternate(qreal size);
// Code: the system's monospaced design.
QFont monospaced(qreal size);
// The system font's serif design (the transcript page's script): EB Garamond from fonts-ebgaramond.
QFont serif(qreal size, QFont::Weight weight = QFont::Normal, bool italic = false);
// The font of small controls and symbols' labels.
QFont system(qreal size, QFont::Weight weight = QFont::Normal);
} // namespace Fonts

QFont avenirFont(qreal size, QFont::Weight weight = QFont::Normal);

namespace Fonts {
// Qt shapes text only at whole pixel sizes (it rounds a point size to them), so the text views draw a
// half size from a font twice as large at half scale: the font to lay text out with, and the scale.
struct Drawn {
    QFont font;
    qreal scale = 1;
};
Drawn drawn(const QFont& font);
// The size in logical pixels a font asks for, halves kept.
qreal pixels(const QFont& font);
// Code set inside running text: the monospaced face at the size whose lower-case letters are as tall
// as the text's around it (a monospaced face is larger for the same size).
qreal codeSize(const QFont& text);
} // namespace Fonts
