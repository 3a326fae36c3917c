// The window that walks a new user through setup: made on first use and kept, brought forward whenever
// setup is asked for, checking again each time it is shown or becomes active, watching the Claude Code
// sign-in every 3 s while visible, and closed by "Done", which records setup as completed and runs the
// learn script. At launch `showIfNeeded` decides whether it opens by itself.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class DesktopWindow;
class SetupChecks;
class SetupView;
class QWidget;

class SetupWindow : public QObject {
public:
    // Runs a block on the main queue after so many seconds; tests replace it to step time.
    using Schedule = std::function<void(double seconds, std::function<void()> block)>;

    // `decorate` is called once with the window when it is made, so the app's commands reach it.
    explicit SetupWindow(SetupChecks& checks, std::function<void(QWidget*)> decorate = {},
                         QObject* parent = nullptr);
    ~SetupWindow() override;

    void setSchedule(Schedule schedule) { schedule_ = std::move(schedule); }

    // Makes the window when needed, checks again and brings it forward, active. The step ("claude"
    // when Claude Code is missing) does not change what is shown.
    void show(const std::optional<QString>& step = std::nullopt);
    // At launch: shows the window when setup was never completed; otherwise checks, and shows it 4 s
    // later (once more 4 s after that if the pass was still running) when a required step is missing.
    void showIfNeeded();
    // "Done": records setup as completed, closes the window and, unless simulating, runs kiv-learn.
    void done();

    QWidget* window() const { return window_; }
    SetupView* view() const { return view_; }
    DesktopWindow* desktop() const { return desktop_; }
    // The setup window's title, by which Pavix deep links find it.
    static QString title();

private:
    void build();
    void becameActive();
    void later(double seconds, std::function<void(SetupWindow&)> block);

    SetupChecks& checks_;
    std::function<void(QWidget*)> decorate_;
    Schedule schedule_;
    QPointer<QWidget> window_;
    SetupView* view_ = nullptr;
    DesktopWindow* desktop_ = nullptr;
    QTimer claudeTimer_;
};
