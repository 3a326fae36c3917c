// The transcript page's text: selectable labels that wrap, in one font and colour with extra space
// between their lines, and inline Markdown written as the label's rich text.
#pragma once

#include "text/InlineMarkdown.h"

#include <QColor>
#include <QFont>
#include <QLabel>

namespace ScriptText {

// A plain text (never read as markup), wrapping when `wrap` is set, selectable with the mouse when
// `selectable` is; a selectable one has a light menu with Copy and Select All.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
              qreal lineSpacing = 0, bool wrap = true, bool selectable = false);
// Replaces a label's text, keeping its font, colour and line spacing; its accessible name is the text.
void setText(QLabel* label, const QString& text);
void setHtml(QLabel* label, const QString& html, const QString& plain);
// The text selected in the selectable label pressed last, as plain text; empty when it has none.
QString selection();
// Puts selection() on the clipboard, when there is one.
void copySelection();
// Styled runs as rich text: strong, emphasis, code, strikethrough and links, every character escaped.
QString html(const StyledText& styled, const QColor& linkColor);
// The colour with a fraction of its opacity.
QColor faded(QColor color, qreal opacity);

} // namespace ScriptText
