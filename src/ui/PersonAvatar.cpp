/*
 * Draws a person as a round photo or, when no photo can be loaded, as initials on a tinted disc.
 * The widget holds a subject and a diameter, and its paint event hands both to the static paint
 * routine, which views without a widget can call directly. That routine asks the picture cache for
 * the photo on every paint; the cache checks the file's date and decodes only when it has no
 * current copy.
 */
#include "ui/PersonAvatar.h"

#include "platform/Log.h"
#include "ui/Theme.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <array>

namespace {

const Log avatarLog("avatars");

// The picture together with the file date it was read at; a lookup counts only while the two dates
// are equal.
struct CachedPicture {
    QDateTime modified;
    QImage image;
};

// Entries go in at the default cost of 1, so the limit counts pictures, not bytes. The cache owns
// them and deletes those it evicts.
QCache<QString, CachedPicture>& pictures() {
    static QCache<QString, CachedPicture> cache(AvatarCache::maxEntries);
    return cache;
}

// Reads the header first: a file claiming a huge picture, or not saying how big it is, is never decoded,
// and what is decoded is scaled to what an avatar can show.
std::optional<QImage> decode(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid()) {
        avatarLog.info("Avatar picture %s is not a picture of known size", qUtf8Printable(path));
        return std::nullopt;
    }
    // Multiplied in 64 bits, since the sides a header claims could overflow an int. The limit is
    // on the area: 8192 × 2048 still passes.
    if (qint64(size.width()) * size.height() > AvatarCache::maxSourcePixels) {
        avatarLog.info("Avatar picture %s is too large (%{public}d × %{public}d)", qUtf8Printable(path),
                       size.width(), size.height());
        return std::nullopt;
    }
    // Only shrinks: 1024 × 512 is decoded at 256 × 128, while a picture within the limit keeps its
    // size.
    if (size.width() > AvatarCache::maxSide || size.height() > AvatarCache::maxSide)
        reader.setScaledSize(size.scaled(AvatarCache::maxSide, AvatarCache::maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) {
        avatarLog.info("Cannot read avatar picture %s: %{public}s", qUtf8Printable(path),
                       qUtf8Printable(reader.errorString()));
        return std::nullopt;
    }
    return image;
}

// Takes a whole user-perceived character, so a letter with a combining accent or a surrogate pair
// is not cut apart. An empty word has no next boundary (-1) and comes back empty.
QString firstGrapheme(const QString& word) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = graphemes.toNextBoundary();
    return word.left(end < 0 ? word.size() : end);
}

// Fills the frame keeping the picture's aspect ratio: the centre of the picture, cropped to the frame.
void drawFilling(QPainter& painter, const QRectF& frame, const QImage& image) {
    // The largest area of the frame's shape that fits in the picture: a 40 × 40 frame on a 256 ×
    // 128 picture gives 128 × 128, taken from x = 64, y = 0.
    const QSizeF shown = frame.size().scaled(image.size(), Qt::KeepAspectRatio);
    const QRectF source(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2),
                        shown);
    painter.drawImage(frame, image, source);
}

// Sizes here are in points as the rest of the app counts them (one point per logical pixel); Qt's point
// sizes follow the device's logical resolution instead.
qreal fontPointSize(const QPainter& painter, qreal points) {
    // At 96 dpi, 38 points become 28.5, which Qt draws 38 pixels high.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    return points * 72.0 / (dpi > 0 ? dpi : 72);
}

} // namespace

namespace AvatarCache {

// The file's date is read on each call, so a replaced photo shows at the next paint and a deleted
// one stops showing even while cached. Failed decodes are not stored and are tried again on the
// next call.
std::optional<QImage> image(const QString& path) {
    const QFileInfo info(path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (!modified.isValid()) return std::nullopt;
    if (const CachedPicture* cached = pictures().object(path); cached && cached->modified == modified)
        return cached->image;
    std::optional<QImage> decoded = decode(path);
    if (!decoded) return std::nullopt;
    // Inserting under the same path replaces and deletes the outdated entry.
    pictures().insert(path, new CachedPicture{modified, *decoded});
    return decoded;
}

int count() {
    return int(pictures().count());
}

} // namespace AvatarCache

PersonAvatar::PersonAvatar(const Subject& subject, qreal diameter, QWidget* parent)
    : QWidget(parent), subject_(subject), diameter_(diameter) {
    // Rounded up so that a fractional diameter still fits: 25.5 gives a 26 pixel widget with a
    // 25.5 circle painted in it.
    const int side = qCeil(diameter);
    setFixedSize(side, side);
    setToolTip(subject.name);
}

void PersonAvatar::setSubject(const Subject& subject) {
    if (subject == subject_) return;
    subject_ = subject;
    setToolTip(subject.name);
    update();
}

quint32 PersonAvatar::tintHash(const QString& key) {
    quint32 hash = 5381;
    // Goes by code points, not UTF-16 units, so a character outside the basic plane is hashed
    // once, not as two surrogates.
    for (char32_t scalar : key.toUcs4())
        hash = hash * 33 + quint32(scalar);
    return hash;
}

QColor PersonAvatar::tint(const QString& key) {
    // Blue stands twice, so six slots hold five colours.
    static const std::array<QColor, 6> palette{Pavix::red,         Pavix::orange, Pavix::blue,
                                               Pavix::purpleLight, Pavix::green,  Pavix::blue};
    // The key "a" hashes to 5381 * 33 + 97 = 177670, and 177670 % 6 = 4 picks green. Reordering or
    // resizing the palette changes people's colours.
    return palette[tintHash(key) % palette.size()];
}

QString PersonAvatar::initials(const QString& name) {
    const QStringList words = name.simplified().split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return {};
    QString letters = firstGrapheme(words.first());
    // Middle words are skipped and a single word gives one initial, not the same one twice.
    if (words.size() > 1) letters += firstGrapheme(words.last());
    return letters.toUpper();
}

void PersonAvatar::paint(QPainter& painter, const QRectF& frame, const Subject& subject) {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    QPainterPath circle;
    circle.addEllipse(frame);
    painter.setClipPath(circle);
    const std::optional<QImage> photo =
        subject.avatarPath ? AvatarCache::image(*subject.avatarPath) : std::optional<QImage>();
    if (photo) {
        drawFilling(painter, frame, *photo);
    } else {
        QColor disc = tint(subject.pageId);
        disc.setAlphaF(0.35f);
        painter.fillPath(circle, disc);
        QFont font = painter.font();
        font.setWeight(QFont::DemiBold);
        font.setPointSizeF(fontPointSize(painter, frame.width() * 0.38));
        painter.setFont(font);
        painter.setPen(Theme::text);
        painter.drawText(frame, Qt::AlignCenter, subject.initials);
    }
    // With the clip still on, the circle's edge would also cut into the smooth outer edge of the
    // rim.
    painter.setClipping(false);
    // The rim is stroked inside the edge, so the avatar never grows past its frame.
    painter.setPen(QPen(Theme::glassEdge, 1));
    // Without this the caller's brush would fill the ellipse and cover the picture.
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void PersonAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(0, 0, diameter_, diameter_), subject_);
}
