// The screenshot mode: renders one view (the notebook page, the docked tab in three states, the
// transcript popover with a sample, or the setup window's content with sample rows) off every screen into a
// PNG file and ends the process, 0 on success and 1 on failure. The command line is read by pure functions so
// bad values fall back to defaults.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

class PreviewModel;

namespace NotebookShot {

enum class View { Notebook, Tab, Peek, Setup };

struct Options {
    View view = View::Notebook;
    int tabCount = 3;     // the docked tab's unseen count
    QString setupState;   // the setup sample: "done", "waiting", "todo" or any other name
    QSize size{420, 900}; // the notebook page only
    double wait = 2.5;    // seconds before the picture is taken
    bool unfold = false;  // cards start unfolded
    bool reasons = false; // cards show their reasons
    bool operator==(const Options&) const = default;
};

// The argument after the first one equal to `flag` (the program's path takes part); nothing when the
// flag is absent or last.
std::optional<QString> value(const QStringList& arguments, const QString& flag);
// The same over the process's command line.
std::optional<QString> value(const QString& flag);

// "W x H": the parts between "x"s that are numbers; exactly two give the size, anything else nothing.
std::optional<QSize> size(const QString& text);
// A finite number of seconds, at least 0; nothing otherwise.
std::optional<double> seconds(const QString& text);
// A whole number with an optional sign and nothing else; nothing otherwise.
std::optional<int> integer(const QString& text);
Options options(const QStringList& arguments);

// Renders the chosen view after its wait, writes the PNG at `path` and exits the event loop with 0 or 1.
// The launch sequence does nothing else once it has called this.
void run(PreviewModel& model, const QString& path);

} // namespace NotebookShot
