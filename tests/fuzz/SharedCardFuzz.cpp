// The shared-card encoder, fed either a notebook card record (as the agent side writes it) or raw fields
// of UTF-16 code units: the document parses in a strict parser, every field and the whole keep their
// limits, and the post id and failure reason keep theirs.
// Covers: text/SharedCard.cpp text/TextChars.cpp notebook/CardSharing.cpp
#include "FuzzSupport.h"
#include "notebook/CardSharing.h"
#include "notebook/NotebookFold.h"
#include "text/SharedCard.h"
#include "text/StrictJson.h"
#include "text/TextChars.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// toString turns a value that is no string into an empty one, which would count as 0 and pass any
// limit. That is why checkLimit tests the type first.
qsizetype characters(const QJsonValue& value) {
    return TextChars::characterCount(value.toString());
}

void checkLimit(const QJsonValue& value, qsizetype limit, const char* what) {
    FUZZ_CHECK(value.isString(), "%s is not a string", what);
    FUZZ_CHECK(characters(value) <= limit, "%s holds %lld characters, more than %lld", what,
               qlonglong(characters(value)), qlonglong(limit));
}

// The strict parse has to precede Qt's reading, since fromJson hands back an empty object for text
// it cannot read and the later messages would then mislead.
void checkDocument(const QByteArray& json) {
    FUZZ_CHECK(json.size() <= SharedCard::maxEncoded, "%lld bytes", qlonglong(json.size()));
    FUZZ_CHECK(Fuzz::strictlyParses(json), "not strict JSON: %s", json.constData());
    const QJsonObject card = QJsonDocument::fromJson(json).object();
    FUZZ_CHECK(card.value("v") == SharedCard::version && card.value("ntype") == "info", "fixed fields");
    FUZZ_CHECK(card.value("tier") == "high" || card.value("tier") == "later", "tier");
    checkLimit(card.value("title"), SharedCard::maxTitle, "title");
    // The title has a second limit in UTF-16 code units, because one counted character can take
    // several of them.
    FUZZ_CHECK(card.value("title").toString().size() <= SharedCard::maxTitleUnits, "title code units");
    if (card.contains("body")) checkLimit(card.value("body"), SharedCard::maxBody, "body");
    // A missing list reads as an empty array and passes here; the loop at the end rejects one that
    // is present but empty.
    const QJsonArray links = card.value("links").toArray();
    FUZZ_CHECK(links.size() <= SharedCard::maxLinks, "%lld links", qlonglong(links.size()));
    for (const auto& link : links) {
        checkLimit(link.toObject().value("title"), SharedCard::maxLinkTitle, "link title");
        FUZZ_CHECK(SharedCard::isWebURL(link.toObject().value("url").toString()),
                   "a link that is no web URL");
    }
    const QJsonArray sources = card.value("sources").toArray();
    FUZZ_CHECK(sources.size() <= SharedCard::maxSources, "%lld sources", qlonglong(sources.size()));
    for (const auto& source : sources) {
        checkLimit(source, SharedCard::maxSource, "source");
        FUZZ_CHECK(!source.toString().isEmpty(), "an empty source");
    }
    const QJsonArray actions = card.value("actions").toArray();
    FUZZ_CHECK(actions.size() <= SharedCard::maxActions, "%lld actions", qlonglong(actions.size()));
    for (const auto& value : actions) {
        const QJsonObject action = value.toObject();
        checkLimit(action.value("label"), SharedCard::maxLabel, "action label");
        if (action.value("kind") == "copy")
            checkLimit(action.value("text"), SharedCard::maxCopy, "copy text");
        else
            FUZZ_CHECK(action.value("kind") == "open" && SharedCard::isWebURL(action.value("url").toString()),
                       "an action that is neither copy nor open to a web URL");
    }
    // Each value is either a string or an array, and the conversion to the other type gives an
    // empty result. Only when both are empty is there no content, so "links": [] fails while an
    // absent key passes.
    for (const char* key : {"body", "links", "sources", "actions"}) {
        const QJsonValue value = card.value(QLatin1StringView(key));
        FUZZ_CHECK(value.isUndefined() || !(value.toString().isEmpty() && value.toArray().isEmpty()),
                   "\"%s\" is present but empty", key);
    }
}

// A card record folded as the notebook folds it, then collected as card sharing collects it.
std::optional<SharedCard::Card> fromRecord(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) return std::nullopt;
    QJsonObject record = document.object();
    // The type is forced so that any JSON object reaches the fold as a note. An id that is already
    // a string stays, even an empty one.
    record.insert("type", "note");
    if (!record.value("id").isString()) record.insert("id", "fuzz");
    NotebookFold fold;
    fold.apply(StrictJson::mayHoldSurrogates(bytes) ? StrictJson::wellFormed(record) : record);
    const QList<PadNote> notes = fold.notes();
    // The fold may still yield no note, and first() needs a non-empty list.
    if (notes.isEmpty()) return std::nullopt;
    return CardSharing::collect(notes.first());
}

// Fields split at the code unit 0: title, body, then link title and URL pairs, sources and actions.
SharedCard::Card fromUnits(const QString& units, uint8_t shape) {
    const QStringList fields = units.split(QChar(0));
    SharedCard::Card card;
    // The shape byte packs three choices: bit 0 the alert, bits 1 to 4 up to 15 links, bits 5 to 7
    // up to 7 sources. For example 0x47 means an alert, 3 links and 2 sources, as far as the
    // fields last.
    card.alert = shape & 1;
    qsizetype at = 0;
    // Running out of fields gives empty strings, so a last link may lack its URL and a last action
    // its value.
    const auto next = [&] { return at < fields.size() ? fields[at++] : QString(); };
    card.title = next();
    card.body = next();
    for (int i = 0; i < (shape >> 1 & 15) && at < fields.size(); ++i) {
        const QString title = next();
        card.links.append({title, next()});
    }
    for (int i = 0; i < (shape >> 5) && at < fields.size(); ++i)
        card.sources.append(next());
    while (at < fields.size()) {
        // Reading both into locals fixes their order; as arguments of one call, the two reads
        // could happen in either order.
        const QString label = next();
        const QString value = next();
        // Only the prefix is tested, so "httpx" also becomes an open action. The encoder thus
        // meets addresses that are no web URLs, and checkDocument requires that none gets through.
        card.actions.append(value.startsWith(u"http", Qt::CaseInsensitive)
                                ? SharedCard::Action::open(label, value)
                                : SharedCard::Action::copy(label, value));
    }
    return card;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::Bytes input(data, size);
    const uint8_t shape = input.byte();
    const QByteArray bytes = input.rest();
    // The first byte after the shape picks the route, and the shape affects only the raw fields. A
    // record that yields no card skips the document check, but the post id and reason are still
    // tested.
    const auto card = bytes.startsWith('{') ? fromRecord(bytes) : fromUnits(Fuzz::units(bytes), shape);
    if (card) checkDocument(SharedCard::json(*card));

    const QString text = Fuzz::units(bytes);
    // The id is built from arbitrary units, lone surrogates and empty text included, yet must keep
    // its prefix, length and ASCII range.
    const QString id = SharedCard::postID(text);
    FUZZ_CHECK(id.startsWith("qz-") && id.size() <= SharedCard::maxPostID, "post id %s", qPrintable(id));
    for (const QChar c : id)
        FUZZ_CHECK(c.unicode() < 0x80, "a post id with a non-ASCII character");
    const QString reason = SharedCard::failureReason(text, shape & 1);
    FUZZ_CHECK(!reason.isEmpty() && TextChars::characterCount(reason) <= 120, "reason of %lld characters",
               qlonglong(TextChars::characterCount(reason)));
    // Cutting the text to 120 characters must not split a surrogate pair, and lone units from the
    // input must not survive.
    FUZZ_CHECK(reason.isValidUtf16(), "a reason with a lone surrogate");
    return 0;
}
