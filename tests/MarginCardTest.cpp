#include "ui/notebook/MarginCard.h"

#include "core/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "notebook/PageMemory.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Opener.h"
#include "support/TempHome.h"
#include "ui/RenderToPng.h"
#include "ui/notebook/CardParts.h"
#include "ui/notebook/InkText.h"
#include "ui/notebook/PadMarkdown.h"
#include "ui/paper/Paper.h"
#include "ui/paper/PencilButton.h"
#include "ui/paper/Surface.h"
#include "ui/paper/WorkingDots.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString renders = QStringLiteral(KIV_BUILD_DIR "/renders/cards");
constexpr int cardWidth = 340;

class FakeOpener : public Opener {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

QJsonObject noteRecord(const QString& id, const QString& title, const QString& body) {
    return {{"type", "note"}, {"id", id}, {"title", title}, {"body", body}, {"at", qint64(1'800'000'000'000)}};
}

// A notebook under the test's data root, followed through calls/current by a preview-mode model.
class CardTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        Bundle::setMainForTesting(KIV_BUNDLE_DIR);
        PageMemory::forgetAll();
        call_ = QStringLiteral("card-test-%1").arg(++counter);
        const QString root = TempHome::processDataRoot();
        QDir().mkpath(root + "/calls/" + call_);
        QFile current(root + "/calls/current");
        ASSERT_TRUE(current.open(QIODevice::WriteOnly | QIODevice::Truncate));
        current.write(call_.toUtf8() + '\n');
        current.close();
        model_ = std::make_unique<PreviewModel>(false);
        Opener::setShared(&opener_);
    }
    void TearDown() override { Opener::setShared(nullptr); }

    NotebookLog& log() { return model_->notebookLog(); }

    // Writes records as the agent side would and folds them; unless `arriving`, the cards count as
    // having arrived long ago.
    void write(const QList<QJsonObject>& records, bool arriving = false) {
        QFile file(NotebookLog::url(call_));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        for (const QJsonObject& record : records)
            file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        file.close();
        log().poll();
        if (!arriving) PageMemory::forgetAll();
    }

    PadNote note(const QString& id) {
        const auto found = log().note(id);
        EXPECT_TRUE(found.has_value()) << id.toStdString();
        return found.value_or(PadNote());
    }

    // The last record in the log.
    QJsonObject lastRecord() {
        QFile file(NotebookLog::url(call_));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }
    int recordCount() {
        QFile file(NotebookLog::url(call_));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return int(file.readAll().trimmed().split('\n').size());
    }

    // A card as the page holds it: redrawn from the folded card whenever the notebook changes.
    std::unique_ptr<MarginCard> card(const QString& id, CardOptions options = {}) {
        auto view = std::make_unique<MarginCard>(*model_, note(id), options);
        MarginCard* raw = view.get();
        QObject::connect(&log(), &NotebookLog::entriesChanged, raw, [this, raw] {
            if (const auto current = log().note(raw->noteId())) raw->setNote(*current);
        });
        view->resize(cardWidth, view->heightForWidth(cardWidth));
        return view;
    }

    // The card on ruled paper, as on the page, saved under the build folder for a look.
    QImage render(MarginCard& view, const QString& name) {
        Surface sheet;
        sheet.resize(cardWidth + 20, view.heightForWidth(cardWidth) + 20);
        QWidget* oldParent = view.parentWidget();
        view.setParent(&sheet);
        view.setGeometry(10, 10, cardWidth, view.heightForWidth(cardWidth));
        view.show();
        // WorkingDots has no meta-object of its own, so findChildren cannot tell it apart.
        for (QWidget* child : view.findChildren<QWidget*>()) {
            if (auto* dots = dynamic_cast<WorkingDots*>(child)) dots->setClock(&clock_);
        }
        RenderToPng::save(sheet, renders + "/" + name + "@2x.png", 2);
        const QImage image = RenderToPng::render(sheet);
        image.save(renders + "/" + name + ".png");
        view.setParent(oldParent);
        return image;
    }

    QString call_;
    std::unique_ptr<PreviewModel> model_;
    FakeOpener opener_;
    ManualClock clock_{1'800'000'000'000};
};

TEST_F(CardTest, PlainCardRender) {
    write({noteRecord("n1", "Ask about the rollout date", "They said **next week**, but the plan says *May*.")});
    auto view = card("n1");
    const QImage image = render(*view, "plain");
    EXPECT_EQ(image.width(), cardWidth + 20);
}

} // namespace
