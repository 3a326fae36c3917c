// The one place that maps the faces the notebook views name (Avenir Next, DIN, the system font) to the
// open-licence fonts this system ships with: Lato for Avenir Next, Roboto Condensed and Roboto for DIN,
// EB Garamond for the serif design.
#pragma once

#include <QFont>
#include <QString>

namespace Fonts {
// The face a PostScript name stands for. Sizes are in logical pixels (the original's points).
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
