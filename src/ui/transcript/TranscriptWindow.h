// The "Call Transcript" window: the transcript page in a titled window of its own, its frame saved under
// "KivTranscript". Showing it loads the transcript at once and every 5 s until it is closed.
#pragma once

#include <QTimer>
#include <QWidget>

class CallTranscript;
class PreviewModel;
class TranscriptView;

class TranscriptWindow : public QWidget {
public:
    static constexpr QSize minimumContent{420, 420};
    static constexpr QSize content{640, 720};

    TranscriptWindow(PreviewModel& model, CallTranscript& transcript, QWidget* parent = nullptr);

    static QString frameName() { return QStringLiteral("KivTranscript"); }
    // Sets whether the page shows the recap's summary, loads and brings the window forward, active.
    void show(bool summary);
    TranscriptView* view() const { return view_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void saveFrame();

    CallTranscript& transcript_;
    TranscriptView* view_;
    QTimer saveTimer_;
    bool placed_ = false;
};
