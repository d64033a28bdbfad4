// The program icon as the program carries it, and the windows that show it.
#include "QuizFixture.h"

#include <QIcon>
#include <QImage>
#include <QSet>

namespace {

QImage mainIcon() {
    return QImage(QStringLiteral(":/MAINICON.png"));
}

TEST(MainIcon, Is32By32InTheVgaColoursWithTransparentCorners) {
    const QImage icon = mainIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.format(), QImage::Format_Indexed8); // a palette image, not true colour
    EXPECT_LE(icon.colorCount(), 16);

    const QSet<QRgb> vga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                            0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                            0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    int opaque = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb c = icon.pixel(x, y);
            if (qAlpha(c) == 0)
                continue;
            ++opaque;
            EXPECT_EQ(qAlpha(c), 255) << x << "," << y; // no soft edges in 16 colours
            EXPECT_TRUE(vga.contains(c & 0xFFFFFF)) << x << "," << y << " " << std::hex << c;
        }
    EXPECT_GT(opaque, 32 * 32 / 2);
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        EXPECT_EQ(qAlpha(icon.pixel(corner)), 0) << corner.x() << "," << corner.y();
}

using IconShownTest = QuizFixture;

TEST_F(IconShownTest, BothWindowsShowTheMainIcon) {
    // Premultiplied: a transparent pixel is the same whatever colour its palette slot holds.
    const QImage expected = mainIcon().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (QWidget* window : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form2)}) {
        const QIcon icon = window->windowIcon();
        EXPECT_EQ(icon.availableSizes(), QList<QSize>({QSize(32, 32)}))
            << window->objectName().toStdString();
        EXPECT_EQ(
            icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            expected)
            << window->objectName().toStdString();
    }
}

} // namespace
