// The "Call Transcript" window: the transcript page in a window of its own on the desktop, its frame
// saved under "KivTranscript". Showing it loads the transcript at once and every 5 s until it is closed.
#pragma once

#include <QWidget>

class CallTranscript;
class DesktopWindow;
class PreviewModel;
class TranscriptView;

class TranscriptWindow : public QWidget {
public:
    static constexpr QSize minimumContent{420, 420};
    static constexpr QSize content{640, 720};

    TranscriptWindow(PreviewModel& model, CallTranscript& transcript, QWidget* parent = nullptr);

    static QString frameName() { return QStringLiteral("KivTranscript"); }
    // Sets whether the page shows the recap's summary, loads, and brings the window forward with the
    // focus: the user asked for it.
    void show(bool summary);
    TranscriptView* view() const { return view_; }
    DesktopWindow& desktop() const { return *desktop_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CallTranscript& transcript_;
    TranscriptView* view_;
    DesktopWindow* desktop_;
};
