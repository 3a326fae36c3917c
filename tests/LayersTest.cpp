// The layers only point down: every quoted include under src/ names its own folder or a lower layer,
// and the features (notebook, voice, setup) never include each other.
#include "support/TempHome.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Each top-level folder of src/ and its rank; folders of one rank are siblings.
int rank(const QString& folder) {
    static const QHash<QString, int> ranks{
        {"text", 0},  {"platform", 1}, {"core", 2}, {"notebook", 3}, {"voice", 3},
        {"setup", 3}, {"model", 4},    {"ui", 5},   {"app", 6},
    };
    return ranks.value(folder, -1);
}

bool mayInclude(const QString& from, const QString& to) {
    return from == to || (rank(to) >= 0 && rank(to) < rank(from));
}

// One line per include that breaks the rule: "file:line: includes "to/X.h"".
QStringList upwardIncludes(const QString& src) {
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")"));
    QStringList found;
    QDirIterator it(src, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(src.size() + 1);
        const QString from = relative.section('/', 0, 0);
        if (rank(from) < 0) {
            found << relative + ": lies in no layer";
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            found << relative + ": unreadable";
            continue;
        }
        int number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++number;
            const auto match = include.match(line);
            if (match.hasMatch() && !mayInclude(from, match.captured(1)))
                found << QStringLiteral("%1:%2: %3").arg(relative).arg(number).arg(line.trimmed());
        }
    }
    found.sort();
    return found;
}

TEST(Layers, EveryIncludeUnderSrcPointsDown) {
    const QStringList found = upwardIncludes(QStringLiteral(KIV_SOURCE_DIR "/src"));
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

// The checker itself: a tree with one include of each kind finds exactly the bad ones.
TEST(Layers, UpwardAndSiblingIncludesAreNamedWithFileAndLine) {
    TempHome home;
    home.write("src/core/Good.h",
               "#include \"platform/Log.h\"\n#include \"core/Other.h\"\n#include <QString>\n");
    home.write("src/core/Up.cpp", "// comment\n#include \"model/PreviewModel.h\"\n");
    home.write("src/notebook/Side.h",
               "#pragma once\n#include \"text/SharedCard.h\"\n#include \"voice/Recap.h\"\n");
    home.write("src/ui/paper/Deep.cpp", "#include \"ui/notebook/X.h\"\n#include \"app/App.h\"\n");
    home.write("src/stray/Lost.h", "\n");
    EXPECT_EQ(upwardIncludes(home.file("src")), (QStringList{
                                                    "core/Up.cpp:2: #include \"model/PreviewModel.h\"",
                                                    "notebook/Side.h:3: #include \"voice/Recap.h\"",
                                                    "stray/Lost.h: lies in no layer",
                                                    "ui/paper/Deep.cpp:2: #include \"app/App.h\"",
                                                }));
}

} // namespace
