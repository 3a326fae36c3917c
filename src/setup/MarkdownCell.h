// Values from outside (account ids, e-mail addresses, the host name, folder paths) made safe to stand in
// one cell of a Markdown table, and the cells of a table line read back the same way.
#pragma once

#include <QString>
#include <QStringList>

namespace MarkdownCell {

// The value without control, format and line-separator characters, with "\", "|" and "`" escaped, so
// it can neither end its cell or line nor open a code span.
QString text(const QString& value);
// The value as one code span: control characters removed, "|" escaped for the table, and a fence of
// backticks longer than any run inside it, so a backtick in the value cannot close the span.
QString code(const QString& value);
// The fields of a table line split at every "|" that is not escaped, each trimmed of spaces and tabs;
// the text before the first "|" is the first field.
QStringList fields(const QString& line);

} // namespace MarkdownCell
