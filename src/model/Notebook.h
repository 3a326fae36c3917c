// The notebook's presentation decisions: window or docked tab, when each shows, what an arriving card
// does, and the unseen count. The windows themselves are drawn by a presenter the UI installs.
#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

struct PadNote;
class PreviewModel;

// What the UI does for the controller. Every call comes on the main thread.
class NotebookPresenter {
public:
    virtual ~NotebookPresenter() = default;
    // Creates the window on first use (saved frame, else `Notebook::defaultFrame`, level from
    // `alwaysOnTop`), restores it when minimised, brings it forward, and with `activate` activates it.
    virtual void showWindow(bool activate) = 0;
    virtual void hideWindow() = 0;
    // Creates the tab on first use, places it at `Notebook::tabFrame` of the window's screen (else the
    // primary one) and brings it forward; with no screen at all it shows nothing.
    virtual void showTab() = 0;
    virtual void hideTab() = 0;
    // Applies the level to the window when it exists.
    virtual void setWindowOnTop(bool onTop) = 0;
};

class Notebook : public QObject {
    Q_OBJECT
public:
    using Calls = QMap<QString, QString>;
    // Runs a block on the main queue after so many seconds; tests replace it to step time.
    using Schedule = std::function<void(double seconds, std::function<void()> block)>;

    struct Reveal {
        QString note;
        int serial = 0;
        bool operator==(const Reveal&) const = default;
    };

    // Reads "notebookDocked" and "notebookAlwaysOnTop". A PreviewModel parent becomes the model.
    explicit Notebook(QObject* parent = nullptr);

    void setModel(PreviewModel* model) { model_ = model; }
    void setPresenter(NotebookPresenter* presenter) { presenter_ = presenter; }
    void setSchedule(Schedule schedule) { schedule_ = std::move(schedule); }

    bool docked() const { return docked_; }
    // Every assignment, also of the same value, writes the user default.
    void setDocked(bool docked);
    bool alwaysOnTop() const { return alwaysOnTop_; }
    void setAlwaysOnTop(bool onTop);
    int unseen() const { return unseen_; }
    Reveal reveal() const { return reveal_; }
    std::optional<QString> firstUnseen() const { return firstUnseen_; }
    // The page showed this card: it is no longer the first unseen one.
    void cardSeen(const QString& note);

    void showWindow(bool activate);
    void showTab();
    void undock(bool activate);
    void dock();
    // Shows the current presentation without activating the app.
    void present();
    // Asks the page to scroll this card into view after the delay.
    void show(const QString& note, double after);
    // The notebook log's arrival hook: a card, or nothing for a topic.
    void arrived(const PadNote* card);
    void callsChanged(const Calls& from, const Calls& to);
    // The close button's decision: true closes the window, false docks the notebook instead.
    bool windowShouldClose();

    // A new window's frame: the top-right part of the visible screen area (1440 × 900 without a screen).
    static QRect defaultFrame(const std::optional<QRect>& visible);
    // The tab: 46 × 116, flush with the right edge, vertically centred.
    static QRect tabFrame(const QRect& visible);
    // Closing docks instead while a call is live, and always in preview mode.
    static bool closes(bool hasModel, bool live, bool callLive);

signals:
    void dockedChanged();
    void alwaysOnTopChanged();
    void unseenChanged();
    void revealChanged();

private:
    void setUnseen(int unseen);

    QPointer<PreviewModel> model_;
    NotebookPresenter* presenter_ = nullptr;
    Schedule schedule_;
    bool docked_ = false;
    bool alwaysOnTop_ = false;
    int unseen_ = 0;
    Reveal reveal_;
    std::optional<QString> firstUnseen_;
};
