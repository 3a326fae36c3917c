// The notebook's presentation decisions: window or docked tab, when each shows, and what an arriving
// card does. The windows themselves are drawn by a presenter the UI installs.
// Placeholder until the window controller lands: it only forwards present and undock.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>

struct PadNote;

class NotebookPresenter {
public:
    virtual ~NotebookPresenter() = default;
    virtual void showWindow(bool activate) = 0;
    virtual void showTab() = 0;
    virtual void hideAll() = 0;
};

class Notebook : public QObject {
    Q_OBJECT
public:
    using Calls = QMap<QString, QString>;
    explicit Notebook(QObject* parent = nullptr) : QObject(parent) {}

    void setPresenter(NotebookPresenter* presenter) { presenter_ = presenter; }
    void arrived(const PadNote*) {}
    void callsChanged(const Calls&, const Calls&) {}
    void present() {
        if (presenter_) presenter_->showWindow(false);
    }
    void undock(bool activate) {
        if (presenter_) presenter_->showWindow(activate);
    }

private:
    NotebookPresenter* presenter_ = nullptr;
};
