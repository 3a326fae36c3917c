// What both settings panes are built of: the dark look of the settings, the pane's header (its picture,
// title and two-line subtitle), titled sections of rows on rounded panels with an optional footer, and
// the scrolling form that holds the header and the sections.
#pragma once

#include "setup/SettingsSelection.h"

#include <QColor>
#include <QFont>
#include <QScrollArea>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace SettingsLook {
inline const QColor ground{36, 34, 42};
inline const QColor panel{50, 47, 58};
inline const QColor rule{255, 255, 255, 26};
inline const QColor text{236, 234, 240};
inline const QColor secondary{236, 234, 240, 150};
inline const QColor tertiary{236, 234, 240, 90};
inline const QColor selection{255, 255, 255, 28};
// The palette every settings widget draws with: light text on the dark ground, the same everywhere.
QPalette palette();
} // namespace SettingsLook

class SettingsPaneHeader : public QWidget {
public:
    explicit SettingsPaneHeader(SettingsPane pane, QWidget* parent = nullptr);
    // The two lines under the title.
    static QString subtitle(SettingsPane pane);
    // "Agent", or "Pavix Kiv" for About.
    static QString title(SettingsPane pane);
};

class SettingsSection : public QWidget {
public:
    // A section headed `heading` (none when empty).
    explicit SettingsSection(const QString& heading = {}, QWidget* parent = nullptr);
    // Adds a row to the panel, below a rule when it is not the first.
    void addRow(QWidget* row);
    // The text under the panel.
    void setFooter(const QString& footer);
    int rowCount() const { return rows_; }

private:
    QWidget* panel_;
    QVBoxLayout* panelLayout_;
    QVBoxLayout* layout_;
    int rows_ = 0;
};

class SettingsForm : public QScrollArea {
public:
    explicit SettingsForm(SettingsPane pane, QWidget* parent = nullptr);
    void addSection(SettingsSection* section);

private:
    QVBoxLayout* column_;
};
