// The question pictures as the program carries them: their coding, where their ink lies,
// how the test window shows them, and damaged data.
#include "QuizFixture.h"

#include "Jpeg.h"
#include "QuestionBank.h"
#include "QuestionText.h"
#include "Resample.h"

#include <QAccessible>
#include <QFile>
#include <QPainter>
#include <QResource>
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

QResource picture(int k) {
    return QResource(QStringLiteral(":/pictures/Image%1.jpg").arg(k));
}

// Rows of the stretched box that the panel shows of question k's picture: down to the next
// picture of its page, or to the panel's bottom edge.
int visibleBoxRows(int k) {
    const Question& q = QuestionAt(k);
    const int limit =
        (k < kQuestionCount && QuestionAt(k + 1).page == q.page) ? QuestionAt(k + 1).imageTop : 593;
    return std::min(q.imageHeight, limit - q.imageTop);
}

int luminance(QRgb c) {
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

TEST(Pictures, SourceFileKeyIsTheProgramsKey) {
    QFile source(QStringLiteral(":/questions.txt"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const auto questions = ParseQuestions(QString::fromUtf8(source.readAll()));
    ASSERT_EQ(questions.size(), size_t(kQuestionCount));
    for (int k = 1; k <= kQuestionCount; ++k) {
        const QuestionText& q = questions[size_t(k - 1)];
        EXPECT_EQ(q.number, k);
        EXPECT_EQ(q.answer, QuestionAt(k).correct) << "question " << k;
        EXPECT_FALSE(q.question.isEmpty()) << k;
        EXPECT_FALSE(q.question.contains(QStringLiteral("@figure"))) << k;
    }
}

TEST(Pictures, EachIsABaselineColourPageOfItsSize) {
    for (int k = 1; k <= kQuestionCount; ++k) {
        const QResource r = picture(k);
        ASSERT_TRUE(r.isValid()) << k;
        EXPECT_EQ(r.compressionAlgorithm(), QResource::NoCompression) << k;
        EXPECT_LT(r.size(), 250 * 1024) << k;
        const jpeg::Header h = jpeg::ReadHeader(r.data(), r.size());
        ASSERT_TRUE(h.valid) << k;
        EXPECT_EQ(h.size, QSize(k == 1 ? 1644 : 1645, 1590)) << k;
        EXPECT_EQ(h.components, 3) << k;
        EXPECT_FALSE(h.progressive) << k;
    }
}

TEST(Pictures, NoInkBelowTheShareTheirBandShows) {
    for (int k = 1; k <= kQuestionCount; ++k) {
        const QResource r = picture(k);
        const QImage page = jpeg::Decode(r.data(), r.size(), QSize(1645, 1590));
        ASSERT_EQ(page.height(), 1590) << k;
        const int shownRows = 1590 * visibleBoxRows(k) / QuestionAt(k).imageHeight;
        int inkRows = 0, lastInk = -1;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                if (luminance(page.pixel(x, y)) < 160) {
                    lastInk = y;
                    inkRows += y < shownRows;
                    break;
                }
            }
        }
        EXPECT_GT(inkRows, 40) << "question " << k << " prints nothing";
        EXPECT_LT(lastInk, shownRows) << "question " << k << " has ink below row " << shownRows;
    }
}

TEST(Pictures, DecodesAtTheSmallestScaleThatCoversItsBox) {
    EXPECT_EQ(jpeg::ScaleEighths({1645, 1590}, {641, 577}), 4); // 823 x 795; 3/8 is 617 wide
    EXPECT_EQ(jpeg::ScaleEighths({1645, 1590}, {1282, 1154}), 7);
    EXPECT_EQ(jpeg::ScaleEighths({1645, 1590}, {1923, 1731}), 8);
    const QResource r = picture(2);
    EXPECT_EQ(jpeg::Decode(r.data(), r.size(), {641, 577}).size(), QSize(823, 795));
}

TEST(Pictures, DamagedDataNeitherCrashesNorPaintsGarbage) {
    const QResource r = picture(5);
    QByteArray truncated(reinterpret_cast<const char*>(r.data()), r.size() / 3);
    QByteArray noise(4096, '\x5a');
    QByteArray badHeader(reinterpret_cast<const char*>(r.data()), r.size());
    badHeader[2] = '\0'; // break the first marker
    // What the decoder cannot read leaves blank paper; what it reads in part (a cut-off end, a
    // stray byte before a marker) shows as it decoded.
    struct Case {
        const char* name;
        QByteArray data;
        bool blank;
    };
    for (const auto& [name, data, blank] :
         {Case{"truncated", truncated, false}, Case{"noise", noise, true},
          Case{"bad header", badHeader, false}, Case{"empty", QByteArray(), true}}) {
        SCOPED_TRACE(name);
        const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
        const QImage decoded = jpeg::Decode(bytes, data.size(), {641, 577});
        EXPECT_TRUE(decoded.isNull() || decoded.size() == QSize(823, 795));
        // Shown whole first, so that stale pixels would stay behind.
        TImage image(nullptr);
        image.resize(641, 577);
        image.SetJpeg(r.data(), r.size());
        image.grab();
        image.SetJpeg(bytes, data.size());
        const QImage shown = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), QSize(641, 577));
        QImage expected(641, 577, QImage::Format_RGB32);
        expected.fill(Qt::white);
        if (!blank)
            expected = jpeg::DecodeToBox(bytes, data.size(), {641, 577});
        ASSERT_FALSE(expected.isNull());
        EXPECT_TRUE(shown == expected.convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_TRUE(
        jpeg::Decode(reinterpret_cast<const uchar*>(noise.constData()), noise.size(), {641, 577})
            .isNull());
}

double meanDistance(const QImage& a, const QImage& b, int rows) {
    long sum = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return double(sum) / (double(a.width()) * rows * 3);
}

// Stretching as rows come out of the decoder: the same picture as Qt's smooth scaling of the
// whole decoded page, and a partial decode is the top of the whole one.
TEST(Pictures, StretchedDecodeMatchesSmoothScalingAndStopsEarly) {
    for (int k : {1, 8, 17}) {
        const QResource r = picture(k);
        const QSize box(641, QuestionAt(k).imageHeight);
        const QImage whole = jpeg::DecodeToBox(r.data(), r.size(), box);
        ASSERT_EQ(whole.size(), box) << k;
        const QImage reference = jpeg::Decode(r.data(), r.size(), box)
                                     .scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                     .convertToFormat(QImage::Format_RGB32);
        EXPECT_LT(meanDistance(whole, reference, box.height()), 2.0) << k;

        const QImage top = jpeg::DecodeToBox(r.data(), r.size(), box, 129);
        ASSERT_GE(top.height(), 129) << k;
        EXPECT_EQ(meanDistance(top, whole, 129), 0.0) << k;
        // No rows asked (a picture covered whole): no image, and its pixel block goes back
        // (the sanitizer build sees a lost one).
        EXPECT_TRUE(jpeg::DecodeToBox(r.data(), r.size(), box, 0).isNull()) << k;
    }
    // A box larger than the picture (a very dense screen): the whole picture enlarged.
    const QResource r = picture(2);
    const QSize box(1700, 1650);
    const QImage top = jpeg::DecodeToBox(r.data(), r.size(), box, 200);
    ASSERT_EQ(top.size(), QSize(1700, 200));
    EXPECT_EQ(top.format(), QImage::Format_RGB32);
    const QImage enlarged = jpeg::Decode(r.data(), r.size(), box)
                                .scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(meanDistance(top, enlarged, 200), 0.0);

    const QByteArray noise(4096, '\x5a');
    EXPECT_TRUE(jpeg::DecodeToBox(reinterpret_cast<const uchar*>(noise.constData()), noise.size(),
                                  {641, 577})
                    .isNull());
}

// Every pixel of a row shrunk across is the area average of its span, the last one of an odd
// width too (the fast path takes pixels in pairs and leaves it to the plain loop).
TEST(Pictures, RowShrunkAcrossIsItsSpansAverage) {
    std::mt19937 random(1);
    const std::pair<int, int> sizes[] = {{823, 641}, {823, 411}, {9, 5}, {10, 4},
                                         {8, 7},     {5, 5},     {3, 1}};
    for (const auto& [source, width] : sizes) {
        SCOPED_TRACE(testing::Message() << source << " to " << width);
        std::vector<uchar> row(size_t(source) * 4);
        for (uchar& b : row)
            b = uchar(random());
        const jpeg::Taps taps = jpeg::areaTaps(source, width);
        const std::vector<uint16_t> lanes = jpeg::pairLanes(taps, width);
        // Each weight is rounded to 256ths, the sum to a whole value.
        const double tolerance = 0.5 + taps.count * 255.0 / 256;
        // Filled both ways first, so that no pixel left unwritten passes for its average.
        for (const uchar fill : {uchar(0), uchar(255)}) {
            std::vector<uchar> line(size_t(width) * 4, fill);
            jpeg::shrinkAcross(row.data(), taps, lanes, width, line.data());
            for (int d = 0; d < width; ++d)
                for (int ch = 0; ch < 4; ++ch) {
                    // Source pixel i spans [i * width, (i + 1) * width), pixel d
                    // [d * source, (d + 1) * source).
                    double average = 0;
                    for (int i = 0; i < source; ++i) {
                        const int64_t from = std::max(int64_t(i) * width, int64_t(d) * source);
                        const int64_t to =
                            std::min(int64_t(i + 1) * width, int64_t(d + 1) * source);
                        if (to > from)
                            average += double(to - from) / source * row[size_t(i) * 4 + size_t(ch)];
                    }
                    EXPECT_NEAR(line[size_t(d) * 4 + size_t(ch)], average, tolerance)
                        << "pixel " << d << ", channel " << ch;
                }
        }
    }
}

using PictureWindow = QuizFixture;

// Pictures that a later page covers whole give their pixels back once that page is painted.
TEST_F(PictureWindow, CoveredPicturesLetTheirPixelsGo) {
    Form1->N3->trigger();
    Form2->Panel1->grab();
    EXPECT_TRUE(Form2->Image[1]->Decoded());
    for (int k = 1; k <= 3; ++k)
        Form2->RadioButton[size_t(4 * (k - 1) + 1)]->click(); // on to page 2
    Form2->Panel1->grab();
    EXPECT_TRUE(Form2->Image[4]->Decoded());
    EXPECT_TRUE(Form2->Image[5]->Decoded());
    // Within the panel, Image4 and Image5 cover the whole of page 1.
    for (int k = 1; k <= 3; ++k)
        EXPECT_FALSE(Form2->Image[size_t(k)]->Decoded()) << k;
}

// Decoding ahead keeps up with a pupil turning pages.
constexpr std::chrono::seconds kDecodedAhead{2};

std::vector<int> decodedPictures() {
    std::vector<int> decoded;
    for (int k = 1; k <= kQuestionCount; ++k)
        if (Form2->Image[size_t(k)]->Decoded())
            decoded.push_back(k);
    return decoded;
}

std::vector<int> picturesOfPage(int page) {
    std::vector<int> pictures;
    for (int k = 1; k <= kQuestionCount; ++k)
        if (QuestionAt(k).page == page)
            pictures.push_back(k);
    return pictures;
}

bool pageDecoded(int page) {
    const auto pictures = picturesOfPage(page);
    return std::all_of(pictures.begin(), pictures.end(),
                       [](int k) { return Form2->Image[size_t(k)]->Decoded(); });
}

// Records whether the next page was already decoded when a picture of this one painted.
class PaintWatch : public QObject {
public:
    std::vector<bool> nextDecodedAtPaint;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            nextDecodedAtPaint.push_back(pageDecoded(2));
        return false;
    }
};

// The next page is decoded once this one has painted and the event loop is idle, not before,
// and not at start-up.
TEST_F(PictureWindow, NextPageIsDecodedAfterThisOnePainted) {
    QApplication::processEvents();
    EXPECT_TRUE(decodedPictures().empty());
    PaintWatch watch;
    for (int k = 1; k <= 3; ++k)
        Form2->Image[size_t(k)]->installEventFilter(&watch);
    Form1->N3->trigger();
    ASSERT_TRUE(waitUntil([] { return pageDecoded(2); }, kDecodedAhead));
    // Page 1's first frame paints its three pictures before anything of page 2 is decoded.
    ASSERT_GE(watch.nextDecodedAtPaint.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(watch.nextDecodedAtPaint[i]) << i;
    EXPECT_EQ(decodedPictures(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(Form2->Image[4]->isVisible());
}

// Through all nine pages: a page turn finds its pictures decoded and decodes nothing, and
// what holds pixels stays this page's visible pictures and the next page's.
TEST_F(PictureWindow, PageTurnsFindTheirPicturesDecoded) {
    const std::map<int, std::vector<int>> holding = {
        {1, {1, 2, 3, 4, 5}},   {2, {4, 5, 6}},        {3, {6, 7, 8, 9}},
        {4, {7, 8, 9, 10, 11}}, {5, {10, 11, 12, 13}}, {6, {12, 13, 14, 15, 16}},
        {7, {14, 15, 16, 17}},  {8, {16, 17, 18}},     {9, {16, 18}},
    };
    Form1->N3->trigger();
    ASSERT_TRUE(waitUntil([] { return pageDecoded(2); }, kDecodedAhead));
    EXPECT_EQ(decodedPictures(), holding.at(1));
    for (int k = 1; k < kQuestionCount; ++k) {
        if (!LastOfPage(k)) {
            Form2->RadioButton[size_t(4 * (k - 1) + 1)]->click();
            continue;
        }
        const int next = QuestionAt(k).page + 1;
        std::map<int, int> decodesBefore;
        for (int n : picturesOfPage(next))
            decodesBefore[n] = Form2->Image[size_t(n)]->Decodes();
        Form2->RadioButton[size_t(4 * (k - 1) + 1)]->click();
        if (next < kPageCount) {
            ASSERT_TRUE(waitUntil([next] { return pageDecoded(next + 1); }, kDecodedAhead)) << next;
        }
        QApplication::processEvents();
        for (const auto& [n, decodes] : decodesBefore) {
            EXPECT_EQ(Form2->Image[size_t(n)]->Decodes(), decodes)
                << "page " << next << " picture " << n;
        }
        EXPECT_EQ(decodedPictures(), holding.at(next)) << "page " << next;
    }
}

// Grab the panel as the window paints it and compare rows of each band of page 1 with the
// picture that band should show, stretched to its box.
TEST_F(PictureWindow, FirstPageShowsEachBandFromItsPicture) {
    Form1->N3->trigger();
    const QImage shown = Form2->Panel1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(657, 593));

    auto stretched = [](int k) {
        const QResource r = picture(k);
        const QSize box(641, QuestionAt(k).imageHeight);
        return jpeg::Decode(r.data(), r.size(), box)
            .scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    };
    auto rowDistance = [&](const QImage& expected, int expectedRow, int panelRow) {
        long sum = 0;
        for (int x = 0; x < 641; ++x) {
            const QRgb a = expected.pixel(x, expectedRow), b = shown.pixel(8 + x, panelRow);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b));
        }
        return double(sum) / (641 * 3);
    };

    const QImage pictures[] = {stretched(1), stretched(2), stretched(3)};
    const struct { int k, from, to; } bands[] = {{1, 0, 208}, {2, 208, 456}, {3, 456, 593}};
    for (const auto& band : bands) {
        for (int panelRow = band.from; panelRow < band.to; panelRow += 7) {
            const int row = panelRow - QuestionAt(band.k).imageTop;
            EXPECT_LT(rowDistance(pictures[band.k - 1], row, panelRow), 2.0)
                << "band of question " << band.k << " panel row " << panelRow;
        }
    }
    // A row of printed text differs from the same row of another picture: the comparison
    // can tell pictures apart.
    double worst = 0;
    for (int panelRow = 20; panelRow < 200; panelRow += 3)
        worst = std::max(worst, rowDistance(pictures[1], panelRow, panelRow));
    EXPECT_GT(worst, 5.0);
    // Only the pictures that are on screen were decoded.
    for (int k = 1; k <= kQuestionCount; ++k)
        EXPECT_EQ(Form2->Image[size_t(k)]->Decoded(), k <= 3) << k;
}

TEST_F(PictureWindow, EachPictureSpeaksItsQuestion) {
    for (int k = 1; k <= kQuestionCount; ++k) {
        // As a graphic, not an anonymous pane, or a screen reader passes it by.
        QAccessibleInterface* picture =
            QAccessible::queryAccessibleInterface(Form2->Image[size_t(k)]);
        ASSERT_NE(picture, nullptr) << k;
        EXPECT_EQ(picture->role(), QAccessible::Graphic) << k;
        const QString name = picture->text(QAccessible::Name);
        EXPECT_TRUE(name.startsWith(QStringLiteral("Вопрос %1. ").arg(k))) << k;
        EXPECT_TRUE(name.contains(QStringLiteral(" 4) "))) << k;
        EXPECT_EQ(picture->text(QAccessible::Description), name) << k;
    }
}

} // namespace
