// render_pages: prints the quiz questions from resources/questions.txt as scanned exam pages,
// resources/pictures/Image1.jpg ... Image18.jpg.
//
// Not part of the quiz build. From the repository root:
//   cmake -S tools -B build-tools && cmake --build build-tools
//   build-tools/render_pages resources/questions.txt resources/pictures
//
// Needs PT Serif and PT Mono (fonts-paratype), else DejaVu Serif and DejaVu Sans Mono.
// The same input gives the same bytes, so regenerating leaves unchanged pictures unchanged.
// Any layout that breaks the page rules below stops the run with a message and exit code 1.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace {

// Turns a question file into checked JPEG pages, one per question. The text is first parsed into
// validated records; each body is then split into typed blocks, which are painted from top to
// bottom with a single vertical cursor that each block pushes down. The finished page is measured
// for ink, given noise, encoded in memory, decoded again and checked, and only then written to
// disk. The measuring has to come before the noise, and the file check works on decoded pixels
// because encoding changes them. A broken rule at any stage throws Failure, which main turns into
// a message and an exit code. The constants below are shared by the drawing and the checks, so
// changing one can make pages fail that used to pass.
constexpr int kQuestionCount = 18;
constexpr int kPageWidth = 1645;
// Only question 1 gets this width, one pixel less than the rest. main picks it, and checkDecoded
// compares the decoded picture with the same value.
constexpr int kFirstPageWidth = 1644;
constexpr int kPageHeight = 1590;

// The quiz lays question k's picture over the earlier pictures of the same page, so only the
// top kSharePercent[k-1] % of each picture stays visible. Everything printed must sit there.
constexpr std::array<int, kQuestionCount> kSharePercent = {36, 43, 24, 36, 68, 100, 27, 20,  53,
                                                           80, 26, 44, 61, 56, 27,  23, 100, 100};
constexpr int kShareMargin = 20; // clear paper above the edge of the visible share
constexpr int kJpegBleed = 6;    // compression ringing may darken a few rows below the ink

// Pages are shown squeezed to about 39 % of their width; 42 px type lands near 16 px on screen.
constexpr int kMinTextPx = 38;
// Main text size. The line pitch follows from it: 42 * 1.3 = 54.6 px, and most vertical gaps in
// drawPage are fractions of that pitch, so a change here moves nearly everything on the page.
constexpr int kBodyPx = 42;
constexpr int kCodePx = 40;
static_assert(kBodyPx >= kMinTextPx && kCodePx >= kMinTextPx);
constexpr double kPitch = kBodyPx * 1.3; // baseline to baseline
constexpr double kCodePitch = kCodePx * 1.3;

// Text starts 80 px in, while the ink check objects only within 40 px of an edge, so a glyph or
// figure may overhang the column by a little under 40 px before the run stops.
constexpr int kSideMargin = 80;
constexpr int kTopMargin = 44;
constexpr int kCodeIndent = 60;
constexpr int kInkEdge = 40; // ink must stay this far from the left and right edges

const QColor kPaper(244, 240, 228);
const QColor kInk(36, 34, 32);
// Scan grain: +-kGrain levels of brightness on every pixel; small enough to keep the paper
// far above any ink/paper threshold and the files small.
constexpr int kGrain = 3;
// The paper colour has a luma of 239 and the ink 34. At 232 plain paper stays clear of the limit,
// while all but the faintest antialiased edges of letters count as print.
constexpr int kInkLuma = 232;      // darker than this (before grain) counts as printed
constexpr int kPaperMinLuma = 200; // decoded paper must stay above this
constexpr int kDarkInkLuma = 120;  // and the darkest ink below this
constexpr int kJpegQuality = 75;
constexpr qsizetype kMaxFileBytes = 240 * 1000; // the quiz budget is 250 KB per picture

// Carries a QString message through the standard exception type as UTF-8. main catches it as
// std::exception, so code that throws it needs no cleanup or reporting of its own.
struct Failure : std::runtime_error {
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The weights add up to 1000, so the result stays within 0..255 and is rounded down. For the
// paper: (299 * 244 + 587 * 240 + 114 * 228) / 1000 = 239.
int luma(QRgb c) {
    return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
}

// ---------------------------------------------------------------------------------------------
// questions.txt

struct Question {
    // Counts from 1 and equals the record's place in the list plus one; readQuestions enforces
    // this, and main relies on it to index kSharePercent.
    int number = 0;
    // Read and checked to be 1..4, but not printed: drawPage uses only the number, the body and
    // the options.
    int answer = 0;
    QString solution;
    // Raw lines, blank ones included, since a blank line becomes a vertical gap on the page.
    QStringList body;
    // Exactly four, in order and without their "1) " prefix, which drawPage puts back.
    QStringList options;
};

// A strict reader that walks the lines with one cursor, i, and throws at the first line that does
// not fit. A returned list holds exactly kQuestionCount questions numbered from 1 without gaps,
// each with a non-blank first body line and four options; the later stages lean on this without
// checking again.
std::vector<Question> readQuestions(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("cannot read %1").arg(path));
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Files with Windows line ends are accepted too. Without this the exact comparisons and
    // anchored patterns below would fail on the trailing carriage return.
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // A newline at the end of the file makes split() return one empty piece more; it is not a line
    // of the file.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    std::vector<Question> questions;
    qsizetype i = 0;
    auto where = [&] { return QStringLiteral("%1:%2: ").arg(path).arg(i + 1); };
    // Returns what follows the key and moves to the next line. When the key is missing the cursor
    // stays put, so the message names the offending line.
    auto expectKey = [&](const QString& key) {
        if (i >= lines.size() || !lines[i].startsWith(key))
            throw Failure(where() + QStringLiteral("expected \"%1\"").arg(key));
        return lines[i++].mid(key.size());
    };

    // Comment lines are skipped only here, ahead of the first question. Inside a body a line
    // starting with "#" is ordinary text, and between questions only blank lines are allowed.
    while (i < lines.size() && (lines[i].startsWith(QLatin1Char('#')) || lines[i].isEmpty()))
        ++i;
    static const QRegularExpression header(QStringLiteral("^== (\\d+)$"));
    static const QRegularExpression option(QStringLiteral("^([1-4])\\) (\\S.*)$"));
    while (i < lines.size()) {
        Question q;
        const auto head = header.match(lines[i]);
        if (!head.hasMatch())
            throw Failure(where() + QStringLiteral("expected \"== N\""));
        q.number = head.captured(1).toInt();
        if (q.number != int(questions.size()) + 1)
            throw Failure(where() + QStringLiteral("question %1 out of order").arg(q.number));
        ++i;
        bool ok = false;
        q.answer = expectKey(QStringLiteral("answer: ")).toInt(&ok);
        if (!ok || q.answer < 1 || q.answer > 4)
            throw Failure(where() + QStringLiteral("answer must be 1..4"));
        q.solution = expectKey(QStringLiteral("solution: ")).trimmed();
        if (q.solution.isEmpty())
            throw Failure(where() + QStringLiteral("empty solution"));
        if (!expectKey(QStringLiteral("question:")).isEmpty())
            throw Failure(where() + QStringLiteral("text after \"question:\""));
        // Takes everything up to the exact line "options:". If that line is missing the loop runs
        // to the end of the file, and the expectKey call below reports it.
        while (i < lines.size() && lines[i] != QStringLiteral("options:"))
            q.body << lines[i++];
        if (q.body.isEmpty() || q.body.first().trimmed().isEmpty())
            throw Failure(where() + QStringLiteral("question %1 has no text").arg(q.number));
        expectKey(QStringLiteral("options:"));
        for (int k = 1; k <= 4; ++k) {
            // At the end of the file a default match object stands in; it has no match, so a
            // cut-off option list fails with the same message as a wrong one.
            const auto m = i < lines.size() ? option.match(lines[i]) : QRegularExpressionMatch();
            if (!m.hasMatch() || m.captured(1).toInt() != k)
                throw Failure(where() + QStringLiteral("expected option %1").arg(k));
            q.options << m.captured(2);
            ++i;
        }
        while (i < lines.size() && lines[i].isEmpty())
            ++i;
        questions.push_back(q);
    }
    // kSharePercent has one entry per question, so together with the order check above this keeps
    // main's index number - 1 within the array.
    if (questions.size() != kQuestionCount)
        throw Failure(QStringLiteral("%1: %2 questions, expected %3")
                          .arg(path)
                          .arg(questions.size())
                          .arg(kQuestionCount));
    return questions;
}

// The question text split into what the page prints one after another.
struct Block {
    // Decides which of the fields below is filled; a Space uses none of them.
    enum Kind { Text, Code, Table, Figure, Space } kind;
    QStringList lines;             // Text: one paragraph; Code: its lines
    std::vector<QStringList> rows; // Table
    QString figure;                // Figure
};

// Classifies each body line by its opening characters. Neighbouring code lines join into one
// block, as do neighbouring table rows, while each text line is a paragraph of its own. The body
// must not be empty, because the first block is inspected at the end; readQuestions sees to that.
std::vector<Block> splitBody(const Question& q) {
    std::vector<Block> blocks;
    auto fail = [&](const QString& what) {
        throw Failure(QStringLiteral("question %1: %2").arg(q.number).arg(what));
    };
    for (const QString& line : q.body) {
        if (line.isEmpty()) {
            // One block per blank line, so two blank lines give twice the gap. A blank line also
            // ends a code or table block; a line of just four spaces keeps a code block going as
            // an empty code line.
            blocks.push_back({Block::Space, {}, {}, {}});
        } else if (line.startsWith(QStringLiteral("    "))) {
            if (blocks.empty() || blocks.back().kind != Block::Code)
                blocks.push_back({Block::Code, {}, {}, {}});
            // Only the four marker spaces go; deeper indentation stays part of the code line.
            blocks.back().lines << line.mid(4);
        } else if (line.startsWith(QStringLiteral("| "))) {
            const QString row = line.trimmed();
            if (!row.endsWith(QStringLiteral(" |")))
                fail(QStringLiteral("table row must end with \" |\": ") + line);
            // Drops the outer bars before splitting, which would otherwise give empty cells at
            // both ends: "| a | b |" becomes " a | b " and then the cells "a" and "b".
            QStringList cells = row.mid(1, row.size() - 2).split(QLatin1Char('|'));
            for (QString& cell : cells)
                cell = cell.trimmed();
            if (blocks.empty() || blocks.back().kind != Block::Table)
                blocks.push_back({Block::Table, {}, {}, {}});
            auto& rows = blocks.back().rows;
            // All rows must match the first in cell count, since drawPage takes the number of
            // columns from the first row and indexes the others with it.
            if (!rows.empty() && rows.front().size() != cells.size())
                fail(QStringLiteral("table rows differ in cell count: ") + line);
            rows.push_back(cells);
        } else if (line.startsWith(QStringLiteral("@figure "))) {
            // The name is only stored here; drawPage looks it up in figures() and stops the run if
            // it is unknown.
            blocks.push_back({Block::Figure, {}, {}, line.mid(8).trimmed()});
        } else if (line.startsWith(QStringLiteral("@alt "))) {
            // The description is checked for its place and then dropped; it adds no block and
            // nothing of it is printed.
            if (blocks.empty() || blocks.back().kind != Block::Figure)
                fail(QStringLiteral("@alt must follow its @figure"));
        } else if (line.startsWith(QLatin1Char('@'))) {
            // A mistyped directive stops the run instead of being printed on the page as text.
            fail(QStringLiteral("unknown directive: ") + line);
        } else {
            blocks.push_back({Block::Text, {line}, {}, {}});
        }
    }
    // The bold number opens the first sentence.
    if (blocks.front().kind != Block::Text)
        fail(QStringLiteral("the text must open with a sentence"));
    // The first block is now known to be Text, so the question number that drawPage puts before
    // the first paragraph stands at the top of the page.
    return blocks;
}

// ---------------------------------------------------------------------------------------------
// Type

QFont pickFont(const QStringList& families, int pixelSize, bool bold = false) {
    if (pixelSize < kMinTextPx)
        throw Failure(QStringLiteral("%1 px type would be unreadable on screen").arg(pixelSize));
    // Families are tried in order of preference. Qt hands out a substitute for a family that is
    // not installed, so the name it really resolved to is compared with the one asked for, and a
    // mismatch moves on to the next family.
    for (const QString& family : families) {
        QFont font(family);
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        // Missing glyphs are handed to the fallback below ourselves, so that a sans face never
        // sneaks into the page through the system's font substitution.
        font.setStyleStrategy(QFont::NoFontMerging);
        if (QFontInfo(font).family() == family)
            return font;
    }
    throw Failure(QStringLiteral("none of these fonts is installed: ") +
                  families.join(QStringLiteral(", ")));
}

// The faces that the page is set in. Each fallback has the pixel size of the face it stands in
// for, so a borrowed symbol matches the text around it.
struct Type {
    QFont body, bold, code;
    QFont bodyFallback, codeFallback;
};

Type loadType() {
    const QStringList serif = {QStringLiteral("PT Serif"), QStringLiteral("DejaVu Serif")};
    const QStringList mono = {QStringLiteral("PT Mono"), QStringLiteral("DejaVu Sans Mono")};
    Type t;
    t.body = pickFont(serif, kBodyPx);
    t.bold = pickFont(serif, kBodyPx, true);
    t.code = pickFont(mono, kCodePx);
    // Both DejaVu faces are needed even when the PT faces are found: pickFont gets a single family
    // here and throws if it is missing.
    t.bodyFallback = pickFont({QStringLiteral("DejaVu Serif")}, kBodyPx);
    t.codeFallback = pickFont({QStringLiteral("DejaVu Sans Mono")}, kCodePx);
    return t;
}

// Text ready for QTextLayout: index digits become real sub/superscripts in the main face,
// and symbols the main face lacks (logic signs in PT Serif) come from the fallback face.
struct StyledText {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

// Builds the display text together with one look per UTF-16 unit, then turns the runs of looks
// into format ranges. The two must stay equally long, as positions in looks serve as positions in
// the text. A boldPrefix above zero needs a non-null bold font.
StyledText style(const QString& source, const QFont& font, const QFont& fallback,
                 qsizetype boldPrefix = 0, const QFont* bold = nullptr) {
    enum Look { Plain, Bold, Sub, Super, Fallback };
    StyledText out;
    std::vector<Look> looks;
    const QFontMetricsF inMain(font), inFallback(fallback);
    const QString subs = QStringLiteral("₀₁₂₃₄₅₆₇₈₉");
    const QString sups = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (const auto d = subs.indexOf(c); d >= 0) {
            // The position in the list is the digit itself: "₂" is found at 2 and becomes "2". One
            // character replaces one, so boldPrefix, counted in the source, still fits the output.
            out.text += QChar(char16_t(u'0' + d));
            looks.push_back(Sub);
        } else if (const auto e = sups.indexOf(c); e >= 0) {
            out.text += QChar(char16_t(u'0' + e));
            looks.push_back(Super);
        } else {
            char32_t code = c.unicode();
            qsizetype width = 1;
            // A character outside the basic plane takes two units. They are looked up as one code
            // point and given the same look, so that no format range cuts the pair in half.
            if (c.isHighSurrogate() && i + 1 < source.size()) {
                code = QChar::surrogateToUcs4(c, source[i + 1]);
                width = 2;
            }
            Look look = i < boldPrefix ? Bold : Plain;
            // Blanks and the bold prefix skip the glyph test; they are set in their face as they
            // are.
            if (look == Plain && !c.isSpace() && !inMain.inFontUcs4(code)) {
                // With font merging switched off, a symbol missing from both faces would print as
                // an empty box, so the run stops and names the code point.
                if (!inFallback.inFontUcs4(code))
                    throw Failure(QStringLiteral("no font has U+%1 in \"%2\"")
                                      .arg(uint(code), 4, 16, QLatin1Char('0'))
                                      .arg(source));
                look = Fallback;
            }
            out.text += source.mid(i, width);
            looks.insert(looks.end(), size_t(width), look);
            i += width - 1;
        }
    }
    // Joins equal neighbours into one range: for "x₁₂" the text is "x12" and the index gets a
    // single range starting at 1 with length 2.
    for (size_t start = 0; start < looks.size();) {
        size_t end = start;
        while (end < looks.size() && looks[end] == looks[start])
            ++end;
        QTextCharFormat format;
        switch (looks[start]) {
        case Plain:
            break;
        case Bold:
            format.setFont(*bold);
            break;
        case Sub:
            format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
            break;
        case Super:
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            break;
        case Fallback:
            format.setFont(fallback);
            break;
        }
        // Plain runs need no range, as the layout's own font covers them.
        if (looks[start] != Plain)
            out.formats.append({int(start), int(end - start), format});
        start = end;
    }
    return out;
}

// Lays the text out in lines of `width`, later lines indented by `hang`, baselines `pitch` apart
// with the first one `ascent` below `top`. Returns the number of lines.
int drawText(QPainter* painter, const StyledText& st, const QFont& font, QPointF topLeft,
             qreal width, qreal pitch, qreal hang = 0) {
    QTextLayout layout(st.text, font);
    layout.setFormats(st.formats);
    QTextOption option(Qt::AlignLeft);
    // Breaks fall only between words. A single word wider than the line runs past its end, and
    // main's margin check catches it if it gets too near the page edge.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const qreal ascent = QFontMetricsF(font).ascent();
    int n = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Later lines start further right and are narrower by the same amount, so all lines share
        // one right edge.
        const qreal indent = n ? hang : 0;
        // Has to come before the position is set: this call fills the line with text, and only
        // then does line.ascent() reflect the faces in it. A taller fallback face gives a larger
        // ascent, and subtracting it lifts the line's top so that the baseline stays on the grid.
        line.setLineWidth(width - indent);
        // Same baseline pitch whatever faces the line mixes.
        line.setPosition(QPointF(indent, n * pitch + ascent - line.ascent()));
        ++n;
    }
    layout.endLayout();
    // A null painter makes this a pure measurement that only counts lines.
    if (painter)
        layout.draw(painter, topLeft);
    return n;
}

// Width of the text on a single unwrapped line. drawPage uses it to reject code that is too wide,
// size table columns and choose the arrangement of the options.
qreal naturalWidth(const StyledText& st, const QFont& font) {
    QTextLayout layout(st.text, font);
    layout.setFormats(st.formats);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.naturalTextWidth();
}

// ---------------------------------------------------------------------------------------------
// Figures. Each draws inside the text column from `top` and returns the height it used.

void arrow(QPainter& p, QPointF from, QPointF to) {
    // The two points must differ, as the direction is divided by their distance. u points along
    // the arrow and n across it.
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    const QPointF u = d / len, n(-u.y(), u.x());
    const qreal head = 22, half = 9;
    // The shaft ends 0.8 * 22 = 17.6 px before the tip, inside the filled head, so its blunt end
    // does not show beside the point.
    p.drawLine(from, to - u * head * 0.8);
    p.save();
    p.setBrush(p.pen().color());
    p.drawPolygon(QPolygonF({to, to - u * head + n * half, to - u * head - n * half}));
    p.restore();
}

void label(QPainter& p, const QRectF& r, const QString& text, int flags = Qt::AlignCenter) {
    p.drawText(r, flags, text);
}

qreal drawLoopFlowchart(QPainter& p, const Type& t, qreal left, qreal top, qreal width) {
    // Main column with the loop returning along its left, the exit branch to the right.
    const qreal span = 330 + 520 + 160;
    // The span is 330 px for the returning loop, 520 between the two columns and 160 right of the
    // exit column, 1010 in all. In a 1485 px column starting at 80 the main axis lands at 80 +
    // 237.5 + 330 = 647.5.
    const qreal cx = left + (width - span) / 2 + 330, cx2 = cx + 520;
    p.save();
    p.setFont(t.body);
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    auto y = [&](qreal v) { return top + v; };
    auto terminator = [&](qreal x, qreal y0, const QString& text) {
        const QRectF r(x - 150, y0, 300, 72);
        p.drawRoundedRect(r, 36, 36);
        label(p, r, text);
    };
    auto process = [&](qreal x, qreal y0, qreal w, const QString& text) {
        const QRectF r(x - w / 2, y0, w, 80);
        p.drawRect(r);
        label(p, r, text);
    };

    // The heights form a chain: each arrow starts where the shape above ends. The first box is 72
    // tall, so its arrow runs from 72 to 122; the next is 80 tall and ends at 202. Moving one
    // shape means shifting all that hang below it.
    terminator(cx, y(0), QStringLiteral("начало"));
    arrow(p, {cx, y(72)}, {cx, y(122)});
    process(cx, y(122), 400, QStringLiteral("a := 1, b := 0"));
    arrow(p, {cx, y(202)}, {cx, y(270)});

    // Centre and half-height fix both vertical tips: 348 - 78 = 270, where the incoming arrow
    // ends, and 348 + 78 = 426, where the branch into the loop begins.
    const QPointF c(cx, y(348));
    const qreal hw = 210, hh = 78;
    p.drawPolygon(QPolygonF(
        {c + QPointF(0, -hh), c + QPointF(hw, 0), c + QPointF(0, hh), c + QPointF(-hw, 0)}));
    label(p, QRectF(c.x() - hw, c.y() - hh, 2 * hw, 2 * hh), QStringLiteral("a < 100"));

    label(p, QRectF(cx + 16, y(428), 120, 54), QStringLiteral("да"),
          Qt::AlignLeft | Qt::AlignVCenter);
    arrow(p, {cx, y(426)}, {cx, y(486)});
    process(cx, y(486), 330, QStringLiteral("a := a * 3"));
    arrow(p, {cx, y(566)}, {cx, y(616)});
    process(cx, y(616), 330, QStringLiteral("b := b + 1"));
    // The way back rejoins the main line at 238, between the assignment box (ending at 202) and
    // the condition (starting at 270), so the drawn loop repeats the test but not the initial
    // values.
    p.drawPolyline(QPolygonF({QPointF(cx, y(696)), QPointF(cx, y(740)), QPointF(cx - 330, y(740)),
                              QPointF(cx - 330, y(238))}));
    arrow(p, {cx - 330, y(238)}, {cx, y(238)});

    label(p, QRectF(cx + hw + 20, c.y() - 60, 120, 54), QStringLiteral("нет"),
          Qt::AlignLeft | Qt::AlignVCenter);
    p.drawLine(c + QPointF(hw, 0), QPointF(cx2, c.y()));
    arrow(p, {cx2, c.y()}, {cx2, y(486)});
    const qreal skew = 28;
    // The slanted box comes from shifting the top corners 28 px right and the bottom ones 28 px
    // left; the label is centred in the unshifted rectangle.
    const QRectF io(cx2 - 150, y(486), 300, 80);
    p.drawPolygon(
        QPolygonF({io.topLeft() + QPointF(skew, 0), io.topRight() + QPointF(skew, 0),
                   io.bottomRight() - QPointF(skew, 0), io.bottomLeft() - QPointF(skew, 0)}));
    label(p, io, QStringLiteral("вывод b"));
    arrow(p, {cx2, y(566)}, {cx2, y(616)});
    terminator(cx2, y(616), QStringLiteral("конец"));
    p.restore();
    // The lowest stroke is the loop's line at 740, drawn 3 px wide; the extra pixels keep the next
    // block off it.
    return 744;
}

qreal drawCityRoads(QPainter& p, const Type& t, qreal left, qreal top, qreal width) {
    struct Town {
        QString name;
        qreal x, y;
    };
    // x as a share of the column width, y in pixels below `top`.
    const std::vector<Town> towns = {
        {QStringLiteral("А"), 0.08, 270}, {QStringLiteral("Б"), 0.36, 50},
        {QStringLiteral("В"), 0.36, 270}, {QStringLiteral("Г"), 0.36, 490},
        {QStringLiteral("Д"), 0.64, 140}, {QStringLiteral("Е"), 0.64, 400},
        {QStringLiteral("Ж"), 0.92, 270},
    };
    // Index pairs into towns, drawn as arrows from the first to the second: {0, 1} is the road
    // from А to Б. Reordering the towns would silently change the roads.
    const std::vector<std::pair<int, int>> roads = {{0, 1}, {0, 2}, {0, 3}, {1, 4}, {2, 4},
                                                    {2, 5}, {3, 5}, {4, 6}, {5, 6}, {2, 6}};
    const qreal r = 46;
    auto at = [&](int k) { return QPointF(left + towns[k].x * width, top + towns[k].y); };
    p.save();
    p.setFont(t.body);
    p.setPen(QPen(kInk, 3));
    for (auto [a, b] : roads) {
        const QPointF from = at(a), to = at(b), d = to - from;
        // Unit vector along the road. It trims the arrow to the circles' rims, so that no line
        // crosses a town's name; the head stops 2 px short of the target circle.
        const QPointF u = d / std::hypot(d.x(), d.y());
        arrow(p, from + u * r, to - u * (r + 2));
    }
    for (size_t k = 0; k < towns.size(); ++k) {
        const QPointF c = at(int(k));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
        label(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), towns[k].name);
    }
    p.restore();
    // The lowest town is centred at 490; its radius and 4 px of clearance bring the height to 540.
    return 490 + r + 4;
}

using FigureFn = std::function<qreal(QPainter&, const Type&, qreal, qreal, qreal)>;
// Links the names used in "@figure" lines to drawing functions. A new figure needs an entry here,
// and its function must return the height it used, because drawPage moves its cursor by that
// value. The map is built on the first call and kept.
const std::map<QString, FigureFn>& figures() {
    static const std::map<QString, FigureFn> all = {
        {QStringLiteral("loop_flowchart"), drawLoopFlowchart},
        {QStringLiteral("city_roads"), drawCityRoads},
    };
    return all;
}

// ---------------------------------------------------------------------------------------------
// Page

struct Ink {
    // Inclusive pixel bounds of the print; all stay at -1 on a blank page, which main tests
    // through bottom.
    int top = -1, bottom = -1, left = -1, right = -1;
};

// Expects a 32-bit page without noise, as drawPage returns it. Rows are scanned downwards, so the
// first hit sets the top and the last one leaves the bottom.
Ink findInk(const QImage& page) {
    Ink ink;
    for (int y = 0; y < page.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            if (luma(row[x]) >= kInkLuma)
                continue;
            if (ink.top < 0)
                ink.top = y;
            ink.bottom = y;
            if (ink.left < 0 || x < ink.left)
                ink.left = x;
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

// Paints one question and returns the bare page. It refuses code or tables that are too wide but
// does not watch the height: text running too far down is found afterwards by main from the
// measured ink.
QImage drawPage(const Question& q, const Type& t, int width) {
    QImage page(width, kPageHeight, QImage::Format_RGB32);
    page.fill(kPaper);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(kInk);

    const qreal left = kSideMargin, column = width - 2 * kSideMargin;
    qreal y = kTopMargin;
    bool numbered = false;
    const QString number = QStringLiteral("А%1. ").arg(q.number); // Cyrillic А, as on the exam

    auto questionFailure = [&](const QString& what) {
        return Failure(QStringLiteral("question %1: %2").arg(q.number).arg(what));
    };

    // Starting as Space keeps the first paragraph at the top margin, without the gap that follows
    // other blocks.
    Block::Kind previous = Block::Space;
    for (const Block& block : splitBody(q)) {
        switch (block.kind) {
        // The gap above a paragraph depends on what came before: 0.2 of a line after text and 0.35
        // after code, a table or a figure. After a blank line nothing is added, as that block has
        // already moved the cursor.
        case Block::Text: {
            if (previous == Block::Text)
                y += kPitch * 0.2;
            else if (previous != Block::Space)
                y += kPitch * 0.35;
            QString text = block.lines.first();
            qsizetype bold = 0;
            if (!numbered) {
                text.prepend(number);
                // The trailing blank stays outside the bold part: "А7. " has four characters, of
                // which three are bold.
                bold = number.size() - 1;
                numbered = true;
            }
            const StyledText st = style(text, t.body, t.bodyFallback, bold, &t.bold);
            y += drawText(&p, st, t.body, {left, y}, column, kPitch) * kPitch;
            break;
        }
        case Block::Code: {
            y += kPitch * 0.3;
            const qreal indent = left + kCodeIndent;
            for (const QString& line : block.lines) {
                // Code is not wrapped. A line wider than the indented column stops the run, so
                // each one drawn takes exactly one code pitch.
                const StyledText st = style(line, t.code, t.codeFallback);
                if (naturalWidth(st, t.code) > column - kCodeIndent)
                    throw questionFailure(QStringLiteral("code line too wide: ") + line);
                drawText(&p, st, t.code, {indent, y}, column - kCodeIndent, kCodePitch);
                y += kCodePitch;
            }
            y += kPitch * 0.15;
            break;
        }
        case Block::Table: {
            y += kPitch * 0.35;
            const size_t columns = block.rows.front().size();
            // Columns are at least 80 px wide; otherwise the widest cell decides, with 48 px
            // added, which makes 24 on each side once it is centred.
            std::vector<qreal> widths(columns, 80);
            std::vector<std::vector<StyledText>> cells;
            for (const QStringList& row : block.rows) {
                cells.emplace_back();
                for (size_t c = 0; c < columns; ++c) {
                    cells.back().push_back(style(row[int(c)], t.body, t.bodyFallback));
                    widths[c] = std::max(widths[c], naturalWidth(cells.back().back(), t.body) + 48);
                }
            }
            qreal total = 0;
            for (qreal w : widths)
                total += w;
            if (total > column)
                throw questionFailure(QStringLiteral("table too wide"));
            // Rounds 54.6 + 10 to 65, so that the rules between rows are a whole number of pixels
            // apart.
            const qreal rowHeight = std::round(kPitch + 10);
            const qreal x0 = std::round(left + (column - total) / 2);
            const QFontMetricsF fm(t.body);
            // Centre the line box of the type in the row.
            const qreal textTop = (rowHeight - fm.ascent() - fm.descent()) / 2;
            for (size_t r = 0; r < cells.size(); ++r) {
                qreal x = x0;
                for (size_t c = 0; c < columns; ++c) {
                    // Centres the cell in its column. The column is wider than any of its cells,
                    // so drawText does not wrap here and rows keep their fixed height.
                    const qreal w = naturalWidth(cells[r][c], t.body);
                    drawText(&p, cells[r][c], t.body,
                             {x + (widths[c] - w) / 2, y + r * rowHeight + textTop}, widths[c],
                             kPitch);
                    x += widths[c];
                }
            }
            p.save();
            p.setPen(QPen(kInk, 2));
            const qreal height = rowHeight * qreal(cells.size());
            for (size_t r = 0; r <= cells.size(); ++r)
                p.drawLine(QPointF(x0, y + r * rowHeight), QPointF(x0 + total, y + r * rowHeight));
            qreal x = x0;
            // One more rule than there are columns, to close the right side; the test inside keeps
            // the last pass from reading past the widths.
            for (size_t c = 0; c <= columns; ++c) {
                p.drawLine(QPointF(x, y), QPointF(x, y + height));
                if (c < columns)
                    x += widths[c];
            }
            p.restore();
            y += height + kPitch * 0.15;
            break;
        }
        case Block::Figure: {
            const auto it = figures().find(block.figure);
            if (it == figures().end())
                throw questionFailure(QStringLiteral("no figure named ") + block.figure);
            y += kPitch * 0.5;
            // The figure paints itself at the cursor and reports its height, so the cursor ends up
            // below it.
            y += it->second(p, t, left, y, column);
            y += kPitch * 0.2;
            break;
        }
        case Block::Space:
            y += kPitch * 0.6;
            break;
        }
        previous = block.kind;
    }

    // Options: four in a row when they are short, two by two, or one per line.
    y += kPitch * 0.45;
    std::vector<StyledText> options;
    qreal widest = 0;
    for (int k = 0; k < 4; ++k) {
        options.push_back(
            style(QStringLiteral("%1) %2").arg(k + 1).arg(q.options[k]), t.body, t.bodyFallback));
        widest = std::max(widest, naturalWidth(options.back(), t.body));
    }
    // Formulas side by side read as one long expression; keep a wide gutter between them.
    const qreal gutter = 100;
    // The widest option decides for all four. With a column of 1485 px, four fit in a row up to
    // 271 px each (371.25 - 100), two up to 642, and anything wider gets a line of its own.
    const int perRow = widest + gutter <= column / 4 ? 4 : widest + gutter <= column / 2 ? 2 : 1;
    // Wrapped lines of an option start under its text instead of under its number. Only the
    // one-per-line arrangement can wrap, since the others are chosen when everything fits.
    const qreal hang = QFontMetricsF(t.body).horizontalAdvance(QStringLiteral("4) "));
    for (int k = 0; k < 4; k += perRow) {
        // The tallest option in a row sets how far the cursor moves.
        int lines = 1;
        for (int j = 0; j < perRow; ++j)
            lines = std::max(lines, drawText(&p, options[size_t(k + j)], t.body,
                                             {left + j * column / perRow, y}, column / perRow,
                                             kPitch, hang));
        y += lines * kPitch + (perRow == 1 ? kPitch * 0.1 : 0);
    }
    // Painting has to finish before the image is returned, as the painter still refers to it.
    p.end();
    return page;
}

// +-kGrain levels of seeded noise, the same for every run.
void addGrain(QImage& page, std::uint64_t seed) {
    // The seed is the question number, so pages differ from one another while each repeats exactly
    // from run to run.
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
    auto next = [&state] { // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    for (int y = 0; y < page.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(page.scanLine(y));
        std::uint64_t bits = 0;
        for (int x = 0; x < page.width(); ++x) {
            if (x % 8 == 0)
                bits = next();
            // One 64-bit draw serves eight pixels, a byte each. The remainder by 7 less 3 gives
            // -3..3: a byte of 200 leaves 4 and so adds 1. All three channels get the same step,
            // which changes brightness and not the tint.
            const int n = int((bits >> (8 * (x % 8))) & 0xFF) % (2 * kGrain + 1) - kGrain;
            const QRgb c = row[x];
            row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                          std::clamp(qBlue(c) + n, 0, 255));
        }
    }
}

// Baseline JPEG, three components, through libjpeg so every setting is pinned down here.
QByteArray encodeJpeg(const QImage& page) {
    // Three bytes a pixel in RGB order, matching the component count and colour space declared
    // below; libjpeg reads these rows directly.
    const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr); // reports and exits on error; fine for a tool
    jpeg_create_compress(&cinfo);
    // A null buffer tells libjpeg to allocate the memory and grow it as needed. Pointer and size
    // are final only after jpeg_finish_compress, and the memory is then ours to free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set first and overwrites the other settings, so quality, coding
    // and density must come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
    cinfo.optimize_coding = TRUE; // still baseline, just tighter Huffman tables
    // The integer transform keeps the result independent of floating-point differences, which
    // repeatable output needs.
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.density_unit = 1; // 200 dpi, as a school scanner would say
    cinfo.X_density = 200;
    cinfo.Y_density = 200;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The cast only satisfies libjpeg's non-const row type; the compressor reads the row.
        // next_scanline advances inside the write call, which is what ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Copies the data into Qt's own storage, so the buffer can be freed right after.
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// What the quiz will actually show: the decoded file, paper and ink apart, nothing below the line.
void checkDecoded(const QByteArray& jpeg, int number, int width, int clearFrom) {
    auto fail = [&](const QString& what) {
        throw Failure(QStringLiteral("Image%1.jpg: %2").arg(number).arg(what));
    };
    // Looks for the frame marker of a baseline file, FF C0, and refuses the progressive one, FF
    // C2. In the compressed image data an FF byte is followed by 00 or a restart marker, so it
    // cannot pass for either.
    if (!jpeg.contains(QByteArray("\xFF\xC0", 2)) || jpeg.contains(QByteArray("\xFF\xC2", 2)))
        fail(QStringLiteral("not a baseline JPEG"));
    if (jpeg.size() > kMaxFileBytes)
        fail(QStringLiteral("%1 bytes, over the size budget").arg(jpeg.size()));
    // Data that cannot be decoded gives a null image, which fails the size test below as 0x0.
    const QImage image = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
    if (image.width() != width || image.height() != kPageHeight)
        fail(QStringLiteral("decodes to %1x%2").arg(image.width()).arg(image.height()));
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int l = luma(row[x]);
            // The darkest pixel is tracked over the whole page, whereas the paper test applies
            // only from clearFrom down.
            darkest = std::min(darkest, l);
            if (y >= clearFrom && l <= kPaperMinLuma)
                fail(
                    QStringLiteral("dark pixel at (%1, %2) below the visible share").arg(x).arg(y));
        }
    }
    // Ink is painted at a luma of 34, so reaching 120 here would mean that noise and compression
    // had washed out the print.
    if (darkest >= kDarkInkLuma)
        fail(QStringLiteral("ink too pale (darkest luminance %1)").arg(darkest));
}

} // namespace

// Returns 0 when all pages were written, 1 after a failure and 2 for a wrong command line. The
// input and the fonts are checked in full before the first picture is made, but pages are written
// one by one, so a failure at a later question leaves the earlier files in place.
int main(int argc, char** argv) {
    // Runs headless: no display is needed to print pages.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before loadType and the painting, as Qt's fonts need a running application
    // object; the platform chosen above takes effect when it is constructed.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: render_pages QUESTIONS.txt OUTPUT_DIR\n"
                             "  e.g. build-tools/render_pages resources/questions.txt "
                             "resources/pictures\n");
        return 2;
    }
    try {
        const std::vector<Question> questions = readQuestions(args[1]);
        const Type type = loadType();
        std::printf("fonts: %s, %s\n", qPrintable(QFontInfo(type.body).family()),
                    qPrintable(QFontInfo(type.code).family()));
        QDir out(args[2]);
        if (!out.mkpath(QStringLiteral(".")))
            throw Failure(QStringLiteral("cannot create ") + args[2]);

        for (const Question& q : questions) {
            const int width = q.number == 1 ? kFirstPageWidth : kPageWidth;
            // For question 1 the share is 36 %: 1590 * 36 / 100 = 572 rows, less the 20 px margin
            // gives 552. With 6 rows kept for bleed, the ink must then end above row 546.
            const int share = kSharePercent[size_t(q.number - 1)];
            // Rows from clearFrom down must stay blank paper.
            const int clearFrom = kPageHeight * share / 100 - kShareMargin;
            QImage page = drawPage(q, type, width);

            // Measured on the clean page, so the limits apply to what was drawn and not to noise
            // or compression.
            const Ink ink = findInk(page);
            if (ink.bottom < 0)
                throw Failure(QStringLiteral("question %1 printed nothing").arg(q.number));
            if (ink.bottom >= clearFrom - kJpegBleed)
                throw Failure(QStringLiteral("question %1 runs down to row %2, but must end "
                                             "above row %3 (%4 % of the page): shorten it")
                                  .arg(q.number)
                                  .arg(ink.bottom)
                                  .arg(clearFrom - kJpegBleed)
                                  .arg(share));
            // On a page 1645 px wide this allows ink in columns 40 to 1604.
            if (ink.left < kInkEdge || ink.right >= width - kInkEdge)
                throw Failure(QStringLiteral("question %1 prints into the side margin (columns "
                                             "%2..%3)")
                                  .arg(q.number)
                                  .arg(ink.left)
                                  .arg(ink.right));

            addGrain(page, std::uint64_t(q.number));
            const QByteArray jpeg = encodeJpeg(page);
            // Runs before the output file is opened, so a page that fails leaves an existing
            // picture untouched.
            checkDecoded(jpeg, q.number, width, clearFrom);

            const QString name = QStringLiteral("Image%1.jpg").arg(q.number);
            QFile file(out.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
                throw Failure(QStringLiteral("cannot write ") + file.fileName());
            // One summary row per page; comparing the last ink row with the limit shows how much
            // room a question has left.
            std::printf("%-12s %dx%d %7lld bytes  ink rows %4d..%4d, limit %4d (%3d %%)\n",
                        qPrintable(name), width, kPageHeight, static_cast<long long>(jpeg.size()),
                        ink.top, ink.bottom, clearFrom, share);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_pages: %s\n", e.what());
        return 1;
    }
    return 0;
}
