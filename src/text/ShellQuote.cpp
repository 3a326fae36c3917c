/*
 * Wraps text in single quotes, closing and reopening them around each inner quote.
 */
#include "text/ShellQuote.h"

namespace ShellQuote {

QString quote(const QString& text) {
    QString quoted = text;
    quoted.replace('\'', QStringLiteral("'\\''"));
    return '\'' + quoted + '\'';
}

} // namespace ShellQuote
