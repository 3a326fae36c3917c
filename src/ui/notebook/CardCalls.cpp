#include "ui/notebook/CardCalls.h"

#include "core/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "platform/Log.h"

// Card sharing and card actions are being added to the model; until they are, these forward what the
// model already offers and log the rest.
namespace {
const Log& log() {
    static const Log instance("cards");
    return instance;
}
} // namespace

namespace CardCalls {

bool canShare(PreviewModel& model) {
    if (!model.live()) return true;
    const auto call = model.notebookLog().call();
    return call && model.calls().values().contains(*call);
}

void share(PreviewModel& model, const PadNote& note) {
    Q_UNUSED(model);
    log().info("sharing %{public}s waits for card sharing", qPrintable(note.id));
}

void perform(PreviewModel& model, const PadNote& note, int index) {
    Q_UNUSED(model);
    log().info("action %d of %{public}s waits for card actions", index, qPrintable(note.id));
}

void inferVote(PreviewModel& model, const PadNote& note, const QString& source) {
    NotebookLog& log = model.notebookLog();
    const auto current = log.note(note.id);
    if (current && !current->vote) log.vote(*current, true, QString(), source);
}

} // namespace CardCalls
