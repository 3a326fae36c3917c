// The debug window, "Pavix Kiv Debug": rows that simulate what the agent side and the call do (notes,
// an alert, a topic, a research status, a card read out, a recorded call replayed, the notebook docked
// or popped out) and stage the agent's boot phases and a test private question. Made on first use and
// kept; its frame is saved under "KivDebug".
#pragma once

#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <functional>

class CardButton;
class DebugActions;
class DesktopWindow;
class PreviewModel;
class QLabel;

// The window's content: two sections of rows, each a title, a line saying what it does, and "Run".
class DebugView : public QScrollArea {
public:
    explicit DebugView(PreviewModel& model, QWidget* parent = nullptr);

    DebugActions& actions() const { return *actions_; }
    // The row with this title (as shown now), for tests.
    CardButton* runButton(const QString& title) const;
    QStringList titles() const;
    QLabel* logLine() const { return logLine_; }

private:
    struct Row {
        QLabel* title;
        CardButton* run;
    };
    QLabel* row(QWidget* section, const QString& title, const QString& description,
                std::function<void()> run);
    void refreshTitles();

    PreviewModel& model_;
    DebugActions* actions_;
    QList<Row> rows_;
    QLabel* replayTitle_ = nullptr;
    QLabel* researchTitle_ = nullptr;
    QLabel* dockTitle_ = nullptr;
    QLabel* logLine_ = nullptr;
};

class DebugWindow : public QObject {
public:
    static constexpr QSize content{420, 620};

    explicit DebugWindow(std::function<void(QWidget*)> decorate = {}, QObject* parent = nullptr);
    ~DebugWindow() override;

    static QString frameName() { return QStringLiteral("KivDebug"); }
    // Makes the window when needed and brings it forward, active.
    void show(PreviewModel& model);
    QWidget* window() const { return window_; }
    DebugView* view() const { return view_; }
    DesktopWindow* desktop() const { return desktop_; }

private:
    std::function<void(QWidget*)> decorate_;
    QPointer<QWidget> window_;
    DebugView* view_ = nullptr;
    DesktopWindow* desktop_ = nullptr;
};
