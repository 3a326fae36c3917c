// A call's transcript as kiv-transcript prints it, for the tests of the transcript page and window: a
// design review of three speakers, and a picture that stands in for one speaker's face in the wiki.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

namespace TranscriptFixture {
// Six lines by Priya Natarajan (5117), Tomás Oyelaran (6021, two in a row) and Sam Rivera (4242), 75 s
// apart from 15:41 local time on 4 March 2026, for the call "c1"; `extraLines` more repeat them in turn.
QByteArray designReview(int extraLines = 0);
// A head and shoulders in white on `color`.
QImage face(const QColor& color);
} // namespace TranscriptFixture
