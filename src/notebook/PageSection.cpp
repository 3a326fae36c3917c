/*
 * Groups entries in a single pass, each card joining the latest section, so the order of the input
 * alone decides the grouping.
 */
#include "notebook/PageSection.h"

QList<PageSection> PageSection::of(const QList<PadEntry>& entries) {
    QList<PageSection> sections;
    for (const PadEntry& entry : entries) {
        if (entry.isTopic()) {
            sections.append(
                {"topic-" + QString::number(entry.index), Topic{entry.index, entry.title, entry.at}, {}});
            continue;
        }
        // Calling last() requires a non-empty list.
        if (sections.isEmpty()) sections.append({"start", std::nullopt, {}});
        sections.last().notes.append(entry.note);
    }
    return sections;
}
