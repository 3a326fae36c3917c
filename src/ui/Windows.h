// The app's windows, created on first use and installed into the model's window hooks and the
// notebook's presenter.
#pragma once

#include "model/Notebook.h"

#include <QPointer>
#include <functional>
#include <memory>

class DockedTab;
class DebugWindow;
class NotebookWindow;
class PreviewModel;
class QScreen;
class SettingsWindow;
class SetupWindow;
class QWidget;
class TranscriptWindow;

class Windows final : public NotebookPresenter {
public:
    // `decorate` is called once for every titled window made, so the app's commands reach it.
    Windows(PreviewModel& model, std::function<void(QWidget*)> decorate);
    ~Windows() override;

    void showWindow(bool activate) override;
    void hideWindow() override;
    void showTab() override;
    void hideTab() override;
    void setWindowOnTop(bool onTop) override;

    NotebookWindow* notebookWindow() const;
    TranscriptWindow* transcriptWindow() const;
    DockedTab* tab() const;
    SetupWindow& setup() const { return *setup_; }
    SettingsWindow& settings() const { return *settings_; }
    DebugWindow& debug() const { return *debug_; }

private:
    NotebookWindow* makeNotebookWindow();
    DockedTab* makeTab();
    TranscriptWindow* makeTranscriptWindow();
    // The tab goes to the notebook window's screen, else the primary one; nothing without a screen.
    QScreen* tabScreen() const;

    PreviewModel& model_;
    std::function<void(QWidget*)> decorate_;
    QPointer<NotebookWindow> notebook_;
    QPointer<DockedTab> tab_;
    std::unique_ptr<SetupWindow> setup_;
    std::unique_ptr<SettingsWindow> settings_;
    std::unique_ptr<DebugWindow> debug_;
    QPointer<TranscriptWindow> transcript_;
};
