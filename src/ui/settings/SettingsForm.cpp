/*
 * Supplies the settings' dark palette and the parts a pane is assembled from. A SettingsForm puts
 * the header at the top of a scrolling column and inserts sections below it, and a section stacks
 * its rows on a painted panel. Rows and sections are given their new parent when added, so callers
 * may create them without one and Qt's parent ownership deletes them.
 */
#include "ui/settings/SettingsForm.h"

#include "ui/TextLabel.h"
#include "ui/paper/Fonts.h"
#include "ui/settings/PaneIcon.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace SettingsLook {

QPalette palette() {
    QPalette palette;
    // Active and inactive get the same colours, so the settings look no different when their
    // window loses focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, ground);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, QColor(30, 28, 35));
        palette.setColor(group, QPalette::AlternateBase, panel);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, tertiary);
        palette.setColor(group, QPalette::Button, QColor(66, 62, 76));
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, QColor(81, 147, 222));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Light, QColor(90, 86, 100));
        palette.setColor(group, QPalette::Midlight, QColor(74, 70, 84));
        palette.setColor(group, QPalette::Mid, QColor(58, 55, 66));
        palette.setColor(group, QPalette::Dark, QColor(24, 22, 28));
        palette.setColor(group, QPalette::Shadow, QColor(10, 10, 12));
    }
    // Disabled text is dimmed, not etched.
    palette.setColor(QPalette::Disabled, QPalette::Window, ground);
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(30, 28, 35));
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(52, 49, 60));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, tertiary);
    // Some styles draw disabled text a second time, slightly offset, in the Light colour; a dark
    // value keeps that copy from showing as a bright edge.
    palette.setColor(QPalette::Disabled, QPalette::Light, ground);
    return palette;
}

} // namespace SettingsLook

namespace {

// The rounded panel behind a section's rows.
class Panel : public QWidget {
public:
    explicit Panel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Moved in by half a pixel so that the outline, 1 wide and centred on the path, lies fully
        // inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, SettingsLook::panel);
        painter.strokePath(shape, QPen(SettingsLook::rule, 1));
    }
};

// The line between two rows, 10 short of the panel at either end: 280 long in a panel 300 wide.
// Below a width of 20 the length is held at 0 instead of going negative.
class Rule : public QWidget {
public:
    explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(10, 0, std::max(0, width() - 20), 1), SettingsLook::rule);
    }
};

} // namespace

// Any pane other than About gets the agent's wording, here and in the subtitle.
QString SettingsPaneHeader::title(SettingsPane pane) {
    return pane == SettingsPane::About ? QStringLiteral("Pavix Kiv") : QStringLiteral("Agent");
}

QString SettingsPaneHeader::subtitle(SettingsPane pane) {
    return pane == SettingsPane::About ? QStringLiteral("A silent co-thinker\nfor your Pavix calls")
                                       : QStringLiteral("The Claude Code session that joins your "
                                                        "calls:\nwhat it's given, and your instructions");
}

SettingsPaneHeader::SettingsPaneHeader(SettingsPane pane, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    // The 30 below the texts comes on top of the form's own spacing of 18 before the first
    // section.
    column->setContentsMargins(0, 0, 0, 30);
    column->setSpacing(0);
    column->addWidget(new PaneIconView(pane, QStringLiteral("Big"), 84, this), 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* heading = TextLabel::make(title(pane), Fonts::system(17, QFont::Bold), SettingsLook::text, this);
    heading->setAccessibleName(title(pane));
    texts->addWidget(heading, 0, Qt::AlignHCenter);
    QLabel* lines = TextLabel::make(subtitle(pane), Fonts::system(13), SettingsLook::secondary, this);
    // Centres each of the two lines within the label; the alignment given to the layout below only
    // places the label as a whole.
    lines->setAlignment(Qt::AlignHCenter);
    texts->addWidget(lines, 0, Qt::AlignHCenter);
    column->addLayout(texts);
}

// Builds heading and panel in that order in one column, with no label at all for an empty heading.
// The panel exists from the start so that rows can be added at any time, and a footer goes below
// it even when it is set before the rows.
SettingsSection::SettingsSection(const QString& heading, QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    if (!heading.isEmpty()) {
        QLabel* title =
            TextLabel::make(heading, Fonts::system(13, QFont::DemiBold), SettingsLook::text, this);
        title->setContentsMargins(4, 0, 0, 0);
        layout_->addWidget(title);
    }
    panel_ = new Panel(this);
    panelLayout_ = new QVBoxLayout(panel_);
    panelLayout_->setContentsMargins(0, 2, 0, 2);
    panelLayout_->setSpacing(0);
    layout_->addWidget(panel_);
    // A section without rows shows only its heading.
    panel_->hide();
}

// The rule is added before the row, and only when a row is already there, so three rows get two
// rules and none hangs at either end. rows_ counts the rows alone, not the rules. The first row
// also makes the panel visible.
void SettingsSection::addRow(QWidget* row) {
    if (rows_ > 0) panelLayout_->addWidget(new Rule(panel_));
    row->setParent(panel_);
    panelLayout_->addWidget(row);
    panel_->show();
    ++rows_;
}

// Appends a new label at the end of the section on each call; it does not replace an earlier
// footer.
void SettingsSection::setFooter(const QString& footer) {
    QLabel* text = TextLabel::make(footer, Fonts::system(11), SettingsLook::secondary, this);
    text->setWordWrap(true);
    text->setContentsMargins(4, 0, 4, 0);
    layout_->addWidget(text);
}

SettingsForm::SettingsForm(SettingsPane pane, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so wrapped texts adapt to it and only vertical
    // scrolling is needed.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    content->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(20, 24, 20, 20);
    column_->setSpacing(18);
    column_->addWidget(new SettingsPaneHeader(pane, content));
    // This stretch must stay the last item: it takes the spare height, and addSection() counts on
    // its position.
    column_->addStretch();
    setWidget(content);
    // The form's own background is the window's.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

// Inserts just before the closing stretch, so sections appear in the order they are added. With
// the header and stretch alone the count is 2 and the first section goes to index 1; the next one
// goes to index 2.
void SettingsForm::addSection(SettingsSection* section) {
    section->setParent(widget());
    column_->insertWidget(column_->count() - 1, section);
}
