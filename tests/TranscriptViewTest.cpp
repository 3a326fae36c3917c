// The transcript page rendered off screen from a fixture call: what it says, the faces it finds in the
// wiki, its status lines, the recap's summary, and where it scrolls; the window it lives in.
#include "ui/transcript/TranscriptView.h"

#include "model/PreviewModel.h"
#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "support/TempHome.h"
#include "support/TranscriptFixture.h"
#include "support/Wait.h"
#include "ui/DesktopWindow.h"
#include "ui/RenderToPng.h"
#include "ui/paper/Fonts.h"
#include "ui/transcript/FaceStack.h"
#include "ui/transcript/ScriptText.h"
#include "ui/transcript/ScriptTurn.h"
#include "ui/transcript/SummaryList.h"
#include "ui/transcript/TranscriptWindow.h"
#include "voice/CallTranscript.h"
#include "voice/Recap.h"
#include "voice/SpeakerFace.h"

#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives each test a CallTranscript whose requests are caught instead of run, so the test decides
// when and with what bytes each one is answered. The recap, by contrast, runs a real script from a
// made-up app bundle in the temporary home.
class Page : public testing::Test {
protected:
    // The script's printf '%s' leaves each backslash-n as it is, so the line breaks in the body
    // appear only when the JSON is parsed. The bundle and the avatar folder are set before the
    // model and transcript are built. Only Priya gets a picture; the other speakers have none to
    // find.
    void SetUp() override {
        // The recap's script answers with a summary of three points under a heading.
        home.write("Kiv.app/Contents/Resources/bin/kiv-recap",
                   "#!/bin/sh\nprintf '%s' '{\"body\":\"## Gist\\nThe rewrite lands audio first.\\n\\n- "
                   "Audio buffers "
                   "**20 ms** now\\n- Camera frames cross two threads\\n- A flag guards the rollout\"}'\n",
                   true);
        Bundle::setMainForTesting(home.file("Kiv.app"));
        QDir().mkpath(home.file("avatars"));
        ASSERT_TRUE(TranscriptFixture::face(QColor(81, 147, 222))
                        .save(home.file("avatars/priya-natarajan_5117.png")));
        SpeakerFace::setFolder(home.file("avatars"));
        model = std::make_unique<PreviewModel>(false);
        CallTranscript::Setup setup;
        // 60,000 s, far longer than a test, so the timer brings no request of its own between the
        // explicit loads.
        setup.refreshMs = 60'000'000;
        // A request without arguments is for the lines, one with arguments for the title. Each
        // kind has one slot, so a second request overwrites an unanswered first.
        setup.run = [this](const QStringList& arguments, std::function<void(QByteArray)> reply) {
            (arguments.isEmpty() ? answer : titleAnswer) = std::move(reply);
            return std::optional<QString>();
        };
        transcript = std::make_unique<CallTranscript>(setup);
    }
    // Both settings are static and outlive the fixture; left alone, later tests would look for
    // files in this test's temporary home.
    void TearDown() override {
        SpeakerFace::setFolder(QString());
        Bundle::setMainForTesting(KIV_BUNDLE_DIR);
    }

    // Loads and answers in one step. The callback is moved out and the slot cleared before the
    // call, so a request made while the answer is handled keeps its place, and a later load that
    // asks for nothing fails the assertion instead of reusing an old callback.
    void reply(const QByteArray& bytes) {
        transcript->load();
        ASSERT_TRUE(answer);
        auto give = std::move(answer);
        answer = nullptr;
        give(bytes);
    }
    // Call it after reply(): the transcript must have asked for a title by then, or there is
    // nothing to answer.
    void title(const QByteArray& bytes) {
        ASSERT_TRUE(titleAnswer);
        auto give = std::move(titleAnswer);
        titleAnswer = nullptr;
        give(bytes);
    }
    // The lines here reach the transcript and not the model, so the recap is marked dirty by hand
    // before it is pumped. The script's answer arrives later, hence the wait; on a timeout the
    // recap's own problem is printed.
    void summarise() {
        Recap& recap = model->recap();
        recap.callChanged("prod", "c1");
        recap.dirty = true;
        recap.pump(true);
        ASSERT_TRUE(waitFor([&] { return recap.summary().has_value(); }, 20))
            << recap.problem().value_or("").toStdString();
    }

    // Members are destroyed in reverse order: the stored callbacks go first, then the transcript
    // and the model, and the home with their files last.
    TempHome home;
    std::unique_ptr<PreviewModel> model;
    std::unique_ptr<CallTranscript> transcript;
    std::function<void(QByteArray)> answer, titleAnswer;
};

} // namespace

TEST_F(Page, ShowsTheCallAsAScript) {
    TranscriptView view(*model, *transcript);
    view.resize(640, 720);
    EXPECT_EQ(view.statusText(), "Reading the transcript…");
    EXPECT_EQ(view.titleText(), "The conversation so far");
    EXPECT_EQ(view.kickerText(), "CALL");
    reply(TranscriptFixture::designReview());
    title(R"({"title":"Review: capture pipeline rewrite"})");

    EXPECT_EQ(view.titleText(), "Review: capture pipeline rewrite");
    // Built with the system locale, as a fixed "15:41" would fail where the clock runs to 12
    // hours.
    const QString started = QLocale::system().toString(QTime(15, 41), QLocale::ShortFormat);
    EXPECT_EQ(view.kickerText(), "CALL · started " + started + " · 6 min");
    // Tomás spoke 31 words, Priya 26, Sam 9.
    EXPECT_EQ(view.namesText(), "Tomás Oyelaran, with Priya and Sam");
    EXPECT_EQ(view.countText(), "From the top · 6 lines");
    EXPECT_EQ(view.statusText(), "");
    // The faces follow the order of the names, by words spoken and not by who spoke first: Priya
    // opens the call but comes second.
    ASSERT_EQ(view.faces()->subjects().size(), 3);
    EXPECT_EQ(view.faces()->subjects()[0].pageId, "speaker/6021");
    EXPECT_EQ(view.faces()->subjects()[1].avatarPath, home.file("avatars/priya-natarajan_5117.png"));
    EXPECT_EQ(view.faces()->subjects()[2].initials, "SR");

    const QList<const ScriptTurn*> turns = view.turns();
    // Six lines make five turns, so two lines share one.
    ASSERT_EQ(turns.size(), 5);
    EXPECT_EQ(turns[0]->labelText(), "PRIYA");
    EXPECT_EQ(turns[0]->timeText(), started);
    EXPECT_EQ(turns[1]->labelText(), "TOMÁS");
    EXPECT_EQ(turns[1]->text(),
              "The PR touches three pipelines: screen sharing, camera and audio. Audio is the one "
              "with the most tests, so I'd land it first.");
    EXPECT_EQ(turns[1]->avatar()->subject().avatarPath, std::nullopt);

    view.show();
    // Only the saving is checked; the picture itself is compared with nothing.
    ASSERT_TRUE(RenderToPng::save(view, QString(KIV_BUILD_DIR) + "/transcript-page.png"));
}

// One view takes all the replies in turn, so each state builds on the one before. The error shows
// because the empty call left no lines; the unreadable reply leaves Ada's line, and with it the
// single turn, in place.
TEST_F(Page, StatusLines) {
    TranscriptView view(*model, *transcript);
    reply(R"({"call":"c1","lines":[]})");
    EXPECT_EQ(view.statusText(), "Nothing has been said yet.");
    EXPECT_EQ(view.countText(), "From the top · 0 lines");
    EXPECT_EQ(view.namesText(), "");
    reply(R"({"error":"No call yet."})");
    EXPECT_EQ(view.statusText(), "No call yet.");
    reply(R"({"call":"c1","lines":[{"speaker":"Ada","text":"Hello"}]})");
    EXPECT_EQ(view.countText(), "From the top · 1 lines");
    EXPECT_EQ(view.kickerText(), "CALL") << "a first line without a time gives no parts";
    reply("garbage");
    EXPECT_EQ(view.statusText(), "") << "with lines present the problem is not shown";
    EXPECT_EQ(view.turns().size(), 1);
}

TEST_F(Page, NewLinesScrollToTheEndUnlessTheSummaryIsShown) {
    TranscriptView view(*model, *transcript);
    view.resize(640, 500);
    view.show();
    reply(TranscriptFixture::designReview(30));
    // The range must be above 0 first, or a page that fits its window could pass as showing its
    // end.
    ASSERT_TRUE(waitFor([&] { return view.verticalScrollBar()->maximum() > 0 && view.showsEnd(); }, 5));
    reply(TranscriptFixture::designReview(40));
    ASSERT_TRUE(waitFor([&] { return view.showsEnd(); }, 5));

    summarise();
    transcript->setShowsSummary(true);
    ASSERT_TRUE(view.summary());
    EXPECT_EQ(view.summary()->heading(), "The last 60 seconds");
    // The paragraph and the three points become four items: the "## Gist" heading is dropped and
    // the list dashes are removed, while the bold marks stay in the text.
    EXPECT_EQ(view.summary()->items(),
              (QStringList{"The rewrite lands audio first.", "Audio buffers **20 ms** now",
                           "Camera frames cross two threads", "A flag guards the rollout"}));
    ASSERT_TRUE(waitFor([&] { return view.showsTop(); }, 5)) << "a new summary shows the top";
    reply(TranscriptFixture::designReview(50));
    // A scroll that must not happen gives no condition to wait for, so the event loop gets 100 ms
    // in which a wrong one would show.
    QTest::qWait(100);
    EXPECT_TRUE(view.showsTop()) << "with a summary shown new lines don't move the page";
    ASSERT_TRUE(RenderToPng::save(view, QString(KIV_BUILD_DIR) + "/transcript-page-summary.png"));
}

// The frame is saved before the window is built, since that is what it has to restore. The same
// window is then closed and shown again, this time with true, which also switches to the summary.
TEST_F(Page, TheWindowRestoresItsFrameAndRefreshesOnlyWhileOpen) {
    // A frame inside the offscreen screen.
    Defaults::standard().setFrame(TranscriptWindow::frameName(), QRect(60, 40, 560, 500));
    TranscriptWindow window(*model, *transcript);
    window.show(false);
    EXPECT_EQ(window.windowTitle(), "Call Transcript");
    EXPECT_EQ(window.desktop().frame(), QRect(60, 40, 560, 500));
    EXPECT_EQ(window.minimumSize(), QSize(420, 420));
    EXPECT_TRUE(transcript->refreshing());
    EXPECT_TRUE(answer) << "showing loads at once";
    window.close();
    EXPECT_FALSE(transcript->refreshing());
    window.show(true);
    EXPECT_TRUE(transcript->showsSummary());
    EXPECT_TRUE(transcript->refreshing());
}

TEST(ScriptTextSpaces, ARunOfSpacesKeepsItsWidth) {
    // The ornament's stars stand three spaces apart; rich text would fold them into one.
    const QFont font = Fonts::system(13);
    std::unique_ptr<QLabel> wide(ScriptText::label("✦   ✦   ✦", font, Qt::white, nullptr, 0, false));
    std::unique_ptr<QLabel> narrow(ScriptText::label("✦ ✦ ✦", font, Qt::white, nullptr, 0, false));
    const int space = QFontMetrics(font).horizontalAdvance(' ');
    // Two gaps of three spaces against two of one leave four spaces of difference; the 1 allows
    // for rounding.
    EXPECT_GE(wide->sizeHint().width(), narrow->sizeHint().width() + 4 * space - 1);
    EXPECT_EQ(wide->accessibleName(), "✦   ✦   ✦");
}
