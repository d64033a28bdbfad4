// Preloaded beside paint_probe into the unchanged `suvelar` binary: once the main window has
// shown its first frame it opens the test window through the menu item (registration is not
// what is measured), answers all 18 questions by clicking option buttons with mouse events,
// and reports what each click cost until the window's next frame reached the X server. It
// finds the program's windows and controls by their object names only.
//
// A click's cost is taken through the real paint path: the click, QWidget::repaint() of the
// test window (the backing store paints and hands the frame to xcb), then a round trip to the
// X server so that the frame has been taken in. The probe's frame listener confirms that a
// frame for that window really went out in between.
#include "QuestionBank.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Listen = void (*)(void (*)(uint32_t, int64_t));
using Report = void (*)(const char*);

std::map<uint32_t, int64_t> lastFrame; // drawable -> time of its latest frame

void onFrame(uint32_t drawable, int64_t ns) {
    lastFrame[drawable] = ns;
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void report(const QString& line) {
    static auto send = reinterpret_cast<Report>(dlsym(RTLD_DEFAULT, "suvelar_probe_report"));
    const QByteArray text = line.toUtf8() + '\n';
    if (send)
        send(text.constData());
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    const int64_t end = nowNs() + int64_t(timeoutMs) * 1000000;
    while (!condition()) {
        if (nowNs() > end)
            return false;
        settle(2);
    }
    return true;
}

QWidget* topLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

// Every request sent so far has been carried out by the server once this returns.
void roundTrip() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

uint32_t drawableOf(QWidget* window) {
    return window->windowHandle() ? uint32_t(window->windowHandle()->winId()) : 0;
}

long statusField(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Private_Clean + Private_Dirty, or Private_Dirty alone.
long privateKb(bool dirtyOnly = false) {
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    long total = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if ((!dirtyOnly && line.startsWith("Private_Clean:")) || line.startsWith("Private_Dirty:"))
            total += line.mid(14).trimmed().split(' ').value(0).toLong();
    return total;
}

void mouseClick(QAbstractButton* button) {
    const QPointF local = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &release);
}

// Milliseconds from `start` until the window's next frame has been taken in by the server;
// -1 when no frame of that window went out. The paint runs as the event loop would run it
// (the update requests that the click posted, through the backing store and xcb), only at
// once rather than whenever the loop gets round to it.
double frameCost(QWidget* window, int64_t start, QWidget* repaintFirst = nullptr) {
    if (repaintFirst)
        repaintFirst->repaint();
    QCoreApplication::sendPostedEvents();
    roundTrip();
    const int64_t end = nowNs();
    const uint32_t drawable = drawableOf(window);
    if (!lastFrame.count(drawable) || lastFrame[drawable] < start)
        return -1;
    return double(end - start) / 1e6;
}

void fail(const QString& why) {
    report(QStringLiteral("error ") + why);
    QCoreApplication::exit(3);
}

void drive() {
    QWidget* form1 = topLevel(QStringLiteral("Form1"));
    QWidget* form2 = topLevel(QStringLiteral("Form2"));
    if (!form1 || !form2)
        return fail(QStringLiteral("windows Form1/Form2 not found"));
    if (!waitFor([&] { return lastFrame.count(drawableOf(form1)) > 0; }, 10000))
        return fail(QStringLiteral("no first frame of the main window"));
    settle(100);

    auto* n3 = form1->findChild<QAction*>(QStringLiteral("N3"));
    if (!n3)
        return fail(QStringLiteral("menu item N3 not found"));
    int64_t start = nowNs();
    n3->trigger();
    if (!waitFor(
            [&] {
                const uint32_t d = drawableOf(form2);
                return d && lastFrame.count(d) && lastFrame[d] >= start;
            },
            10000))
        return fail(QStringLiteral("the test window never showed a frame"));
    report(QStringLiteral("open %1").arg(double(lastFrame[drawableOf(form2)] - start) / 1e6));
    settle(100);

    // The floor of a page turn: the whole page painted again with nothing changed.
    auto* client = form2->findChild<QWidget*>(QStringLiteral("Form2Client"));
    if (!client)
        return fail(QStringLiteral("the test window's client area not found"));
    std::vector<double> idle;
    for (int i = 0; i < 7; ++i) {
        idle.push_back(frameCost(form2, nowNs(), client));
        settle(10);
    }
    if (idle.front() < 0)
        return fail(QStringLiteral("a repaint of the test window sent no frame"));
    std::sort(idle.begin(), idle.end());
    report(QStringLiteral("floor %1").arg(idle[idle.size() / 2]));

    for (int k = 1; k <= kQuestionCount; ++k) {
        auto* button = form2->findChild<QAbstractButton*>(
            QStringLiteral("RadioButton%1").arg(4 * (k - 1) + 1 + k % 4));
        if (!button || !button->isVisible())
            return fail(QStringLiteral("option button of question %1 not shown").arg(k));
        start = nowNs();
        mouseClick(button);
        if (k == kQuestionCount) {
            // The last answer closes the test window and fills the main window's grid.
            if (form2->isVisible())
                return fail(QStringLiteral("the test window stayed open after question 18"));
            const double ms = frameCost(form1, start);
            report(QStringLiteral("finish %1").arg(ms));
        } else {
            const double ms = frameCost(form2, start);
            if (ms < 0)
                return fail(QStringLiteral("no frame after question %1").arg(k));
            if (LastOfPage(k))
                report(QStringLiteral("turn %1 %2").arg(QuestionAt(k).page).arg(ms));
            else
                report(QStringLiteral("click %1 %2").arg(k).arg(ms));
        }
        settle(30);
    }
    settle(300);
    report(QStringLiteral("pass %1 %2 %3")
               .arg(statusField("VmHWM:"))
               .arg(privateKb())
               .arg(privateKb(true)));
    report(QStringLiteral("done"));
    QCoreApplication::exit(0);
}

void start() {
    auto listen = reinterpret_cast<Listen>(dlsym(RTLD_DEFAULT, "suvelar_probe_listen"));
    if (!listen)
        return; // without the probe there is nothing to measure against
    listen(onFrame);
    // Runs once the program's event loop is up, its main window already shown.
    QTimer::singleShot(0, qApp, drive);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
