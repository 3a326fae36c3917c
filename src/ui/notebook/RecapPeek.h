// The recap popover: the latest recap of the last stretch of the call as Markdown, or why the last run
// failed, with a working line while a run is going or nothing came yet. Opening it asks the recap for an
// update at once; it never shows a summary the recap did not produce.
#pragma once

#include <QWidget>

class PaperText;
class QLabel;
class QVBoxLayout;
class Recap;
class WorkingDots;

class RecapPeek : public QWidget {
public:
    static constexpr int contentWidth = 320;

    explicit RecapPeek(Recap& recap, QWidget* parent = nullptr);

    // What the working line says now; empty when it is not shown.
    QString workingText() const;
    // The problem shown in the alert colour; empty when none is shown.
    QString shownProblem() const;
    // The Markdown shown; empty when no recap is shown.
    QString shownSummary() const { return summary_; }

    // Reads the recap again.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fit();

    Recap& recap_;
    QString summary_;
    QVBoxLayout* layout_;
    QWidget* body_ = nullptr;
    PaperText* problem_;
    QWidget* working_;
    WorkingDots* dots_;
    PaperText* workingLabel_;
};
