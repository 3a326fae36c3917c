// The one way a value from data or a path goes into a shell command line: single-quoted, so the shell
// takes it as one word and expands nothing in it.
#pragma once

#include <QString>

namespace ShellQuote {
// 'text' with each ' written '\'' ; the empty text becomes ''.
QString quote(const QString& text);
} // namespace ShellQuote
