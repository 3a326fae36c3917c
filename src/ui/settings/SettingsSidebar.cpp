/*
 * Lists the panes as clickable rows and keeps the highlighted one in step with a shared
 * SettingsSelection. A click only sets the selection's pane; the paneChanged signal then updates
 * the rows, so a change made elsewhere shows here as well. The About row comes last, below a
 * filler whose height is worked out again on each resize.
 */
#include "ui/settings/SettingsSidebar.h"

#include "ui/paper/Fonts.h"
#include "ui/settings/PaneIcon.h"
#include "ui/settings/SettingsForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SettingsSidebarRow::SettingsSidebarRow(SettingsPane pane, int height, QWidget* parent)
    : QAbstractButton(parent), pane_(pane), height_(height) {
    setText(SettingsPanes::title(pane));
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(8);
    auto* icon = new PaneIconView(pane, QStringLiteral("Small"), 28, this);
    // Presses on the picture go through to the row, which is the button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    layout->addStretch();
}

QSize SettingsSidebarRow::sizeHint() const {
    // The sidebar's width less the list's margins of 8 on both sides, which is 184.
    return {SettingsSidebar::sidebarWidth - 16, height_};
}

void SettingsSidebarRow::setSelected(bool selected) {
    // Skips the repaint for rows whose state stays the same, as showSelection() calls this on all
    // of them.
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void SettingsSidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        QPainterPath highlight;
        highlight.addRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 6, 6);
        painter.fillPath(highlight, SettingsLook::selection);
    }
    painter.setPen(SettingsLook::text);
    painter.setFont(Fonts::system(13, selected_ ? QFont::DemiBold : QFont::Normal));
    // The text starts at 46, after the layout's left margin, the picture and the spacing; these
    // numbers must change together with those in the constructor.
    painter.drawText(QRect(10 + 28 + 8, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

SettingsSidebar::SettingsSidebar(SettingsSelection& selection, QWidget* parent)
    : QScrollArea(parent), selection_(selection) {
    setFixedWidth(sidebarWidth);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(QStringLiteral("Settings categories"));
    auto* list = new QWidget(this);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(8, 8, 8, 0);
    column->setSpacing(0);
    auto add = [&](SettingsPane pane) {
        auto* row = new SettingsSidebarRow(pane, rowHeight, list);
        connect(row, &QAbstractButton::clicked, this, [this, pane] { selection_.setPane(pane); });
        column->addWidget(row);
        rows_ << row;
    };
    // About is left out here and added after the filler, which also makes it the last entry in
    // rows_.
    for (SettingsPane pane : SettingsPanes::all())
        if (pane != SettingsPane::About) add(pane);
    filler_ = new QWidget(list);
    // About is not in rows_ yet, so the whole count is the rows above; resizeEvent() has to
    // subtract one. The height of 0 gives the minimum until the first resize.
    filler_->setFixedHeight(fillerHeight(0, int(rows_.size()), rowHeight));
    filler_->setAccessibleName(QString());
    column->addWidget(filler_);
    add(SettingsPane::About);
    column->addStretch();
    setWidget(list);
    connect(&selection_, &SettingsSelection::paneChanged, this, &SettingsSidebar::showSelection);
    showSelection();
}

// For a height of 392 with one row of 36 above, this gives 392 - 72 - 10 = 310. For a height of 92
// only 10 would be left, so it returns 20 and the list can scroll.
int SettingsSidebar::fillerHeight(int viewportHeight, int rowsAbove, int rowHeight) {
    return std::max(20, viewportHeight - (rowsAbove + 1) * rowHeight - 10);
}

int SettingsSidebar::filler() const {
    return filler_->height();
}

void SettingsSidebar::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The list's own top margin counts with the rows above.
    filler_->setFixedHeight(fillerHeight(viewport()->height() - 8, int(rows_.size()) - 1, rowHeight));
}

void SettingsSidebar::showSelection() {
    for (SettingsSidebarRow* row : rows_)
        row->setSelected(row->pane() == selection_.pane());
}
