// A small circular picture of a person on a call: their photo when one is on disk, else their initials on
// a disc tinted by their key, so the same person always gets the same colour. Main thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

// The person an avatar shows.
struct Subject {
    QString pageId; // the stable key the tint follows
    QString name;   // the tooltip
    QString initials;
    std::optional<QString> avatarPath;
    friend bool operator==(const Subject&, const Subject&) = default;
};

// The process-wide picture cache, keyed by path and refreshed when the file's modification date changes.
// Bounded: pictures are scaled down on decoding, oversized or unsized files are refused before decoding,
// and the least recently used entries go once the cache is full.
namespace AvatarCache {
inline constexpr int maxEntries = 128;
inline constexpr int maxSide = 256;
inline constexpr qint64 maxSourcePixels = 4096 * 4096;

// The picture at `path`, or nothing when the file is missing, unreadable, too large or not a picture.
std::optional<QImage> image(const QString& path);
int count();
} // namespace AvatarCache

class PersonAvatar : public QWidget {
    Q_OBJECT
public:
    PersonAvatar(const Subject& subject, qreal diameter, QWidget* parent = nullptr);

    const Subject& subject() const { return subject_; }
    void setSubject(const Subject& subject);
    qreal diameter() const { return diameter_; }

    // The colour of a person's key; the transcript views colour speakers with it too.
    static QColor tint(const QString& key);
    // djb2 over the key's Unicode scalars in wrapping unsigned 32-bit arithmetic.
    static quint32 tintHash(const QString& key);
    // The initials of a full name: the first letters of its first and last words, upper-cased.
    static QString initials(const QString& name);

    // Paints the avatar into `frame` (a square), for views that draw avatars without a widget.
    static void paint(QPainter& painter, const QRectF& frame, const Subject& subject);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Subject subject_;
    qreal diameter_;
};
