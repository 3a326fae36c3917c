// A topic's heading on the notebook page: its title in upper case and its time, under a rule unless it
// heads the page. While stuck at the top of a scrolled page it lays the page's own ruled paper behind
// itself, margin column included, so the cards passing under it (their alert marks, fold boxes and
// clouds too) do not show through; a topic that just arrived fades in.
#pragma once

#include <QDateTime>
#include <QVariantAnimation>
#include <QWidget>

class PaperText;

class TopicHeading : public QWidget {
public:
    // The paper behind a pinned heading reaches this far above it, over the page's top margin.
    static constexpr int backdropAbove = 14;
    static constexpr int indent = 36;

    TopicHeading(const QString& title, const QDateTime& at, bool first, QWidget* parent = nullptr);

    // The key the notebook log marks when the topic arrives.
    const QString& key() const { return key_; }
    QString title() const;
    void setFirst(bool first);
    bool first() const { return first_; }
    // Whether it is stuck at the top, and whether the page is scrolled away from its top.
    void setPinned(bool pinned, bool scrolled);
    bool backdropShown() const { return pinned_ && scrolled_; }
    // The page whose ruled paper the backdrop continues, in the heading's coordinates.
    void setPaper(const QRect& page);
    bool settled() const { return settled_; }
    qreal opacity() const { return opacity_; }

    // The heading's own height at a width, without the backdrop's reach above it.
    int headingHeight(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int topPadding() const;
    void place();
    void applyOpacity();

    QString key_;
    bool first_;
    bool pinned_ = false;
    bool scrolled_ = false;
    bool settled_ = false;
    bool everShown_ = false;
    qreal opacity_ = 1;
    QRect paper_;
    PaperText* title_;
    PaperText* time_;
    QVariantAnimation fade_;
};
