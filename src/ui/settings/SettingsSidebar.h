// The settings window's sidebar: a row per pane (its picture and title, the selected one bold on a
// highlight), the About row pushed to the bottom by a filler, one pane always selected.
#pragma once

#include "setup/SettingsSelection.h"

#include <QAbstractButton>
#include <QScrollArea>

class QVBoxLayout;

class SettingsSidebarRow : public QAbstractButton {
public:
    SettingsSidebarRow(SettingsPane pane, int height, QWidget* parent = nullptr);
    SettingsPane pane() const { return pane_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsPane pane_;
    int height_;
    bool selected_ = false;
};

class SettingsSidebar : public QScrollArea {
public:
    static constexpr int sidebarWidth = 200;
    static constexpr int rowHeight = 36;

    explicit SettingsSidebar(SettingsSelection& selection, QWidget* parent = nullptr);

    // The filler's height: what is left of the list's height under the rows above it and the About row,
    // less 10, but at least 20.
    static int fillerHeight(int viewportHeight, int rowsAbove, int rowHeight);
    QList<SettingsSidebarRow*> rows() const { return rows_; }
    int filler() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSelection();

    SettingsSelection& selection_;
    QList<SettingsSidebarRow*> rows_;
    QWidget* filler_;
};
