/*
 * Places a window so that a panel fits on its right, and edits links as plain text without parsing
 * them.
 */
#include "setup/PavixLink.h"

#include <algorithm>

namespace PavixLink {

namespace {
const QString prefix = QStringLiteral("pavix://");
}

bool opensPanel(const QString& link) {
    return link.startsWith(QLatin1String("pavix://preferences"));
}

int placedLeft(const QRect& window, const QRect& visible) {
    const int right = window.x() + window.width();
    const int visibleRight = visible.x() + visible.width();
    if (right + margin + panelWidth <= visibleRight) return window.x();
    // In an area from 0 to 1440, a window 600 wide goes to 1440 - 12 - 720 - 12 - 600 = 96; one
    // 700 wide would get -4 and is held at 12.
    return std::max(visible.x() + margin, visibleRight - margin - panelWidth - margin - window.width());
}

QString withPosition(const QString& link, int left, int top) {
    return link + (link.contains('?') ? '&' : '?') + "left=" + QString::number(left) +
           "&top=" + QString::number(top);
}

QString forScheme(const QString& link, const QString& scheme) {
    if (!link.startsWith(prefix)) return link;
    return scheme + "://" + link.mid(prefix.size());
}

} // namespace PavixLink
