// The "Call Transcript" window's page, laid out like a printed script: kicker, title, byline with the
// speakers' faces, the recap's summary when asked for, an ornament, and the conversation as turns.
#pragma once

#include "voice/TranscriptPage.h"

#include <QDateTime>
#include <QList>
#include <QScrollArea>
#include <QTimer>
#include <optional>

class CallTranscript;
class FaceStack;
class PreviewModel;
class QLabel;
class QVBoxLayout;
class ScriptTurn;
class SummaryList;

class TranscriptView : public QScrollArea {
public:
    static const QColor page;
    static constexpr int columnWidth = 760;
    static constexpr int sidePadding = 56;
    // The kicker's distance from the top, less the title bar the window manager draws above the page.
    static constexpr int kickerTop = 33;

    TranscriptView(PreviewModel& model, CallTranscript& transcript, QWidget* parent = nullptr);

    // Reads the transcript, the recap and the agent's state again.
    void refresh();

    // What the page shows, for tests and pictures.
    QString kickerText() const;
    QString titleText() const;
    QString namesText() const;
    QString countText() const;
    QString statusText() const; // empty when hidden
    const SummaryList* summary() const { return summary_; }
    QList<const ScriptTurn*> turns() const;
    const FaceStack* faces() const { return faces_; }
    bool showsTop() const;
    bool showsEnd() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildColumn(QWidget* column);
    void showTurns(const QList<TranscriptPage::Turn>& turns);
    void showSummary();
    void scrollToTop();
    void scrollToEnd();
    void followPin();
    bool live() const;

    enum class Pin { None, Top, End };
    static constexpr int pinMs = 500;

    PreviewModel& model_;
    CallTranscript& transcript_;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    QLabel* kickerLabel_ = nullptr;
    QLabel* kickerParts_ = nullptr;
    QLabel* title_ = nullptr;
    FaceStack* faces_ = nullptr;
    QLabel* names_ = nullptr;
    SummaryList* summary_ = nullptr;
    int summaryIndex_ = 0;
    QLabel* count_ = nullptr;
    QLabel* status_ = nullptr;
    QVBoxLayout* turnsLayout_ = nullptr;
    QWidget* top_ = nullptr;
    QWidget* end_ = nullptr;
    QList<ScriptTurn*> rows_;
    std::optional<QDateTime> summaryAt_;
    qsizetype lineCount_ = -1;
    bool shownOnce_ = false;
    Pin pinned_ = Pin::None;
    QTimer pinTimer_;
};
