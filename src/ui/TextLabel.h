// Plain-text labels in a fixed font and colour, as the setup, settings and debug windows draw their
// texts; selectable ones can be selected and copied, with the light context menu.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace TextLabel {
QLabel* make(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
QLabel* selectable(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
} // namespace TextLabel
