// The app's windows, created on first use and installed into the model's window hooks and the
// notebook's presenter.
#pragma once

#include "core/Notebook.h"

#include <QPointer>

#include <functional>

class PreviewModel;
class PlaceholderWindow;
class QWidget;

class Windows final : public NotebookPresenter {
public:
    // `decorate` is called once for every window made, so the app's commands reach it.
    Windows(PreviewModel& model, std::function<void(QWidget*)> decorate);
    ~Windows() override;

    void showWindow(bool activate) override;
    void showTab() override;
    void hideAll() override;

private:
    PlaceholderWindow* make(QPointer<PlaceholderWindow>& slot, const QString& title, const QString& message,
                            const QString& frame);

    PreviewModel& model_;
    std::function<void(QWidget*)> decorate_;
    QPointer<PlaceholderWindow> notebook_, settings_, setup_, debug_, transcript_;
};
