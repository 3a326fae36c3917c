// The central model's card operations that the card widgets call: whether and how a card is shared,
// running one of its actions, and the up vote inferred from following a link.
#pragma once

#include <QString>

class PreviewModel;
struct PadNote;

namespace CardCalls {
bool canShare(PreviewModel& model);
void share(PreviewModel& model, const PadNote& note);
void perform(PreviewModel& model, const PadNote& note, int index);
void inferVote(PreviewModel& model, const PadNote& note, const QString& source);
} // namespace CardCalls
