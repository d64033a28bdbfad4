#include "Dialogs.h"

#include "Application.h"
#include "Cp1251.h"
#include "Desktop.h"
#include "Keys.h"
#include "SingleLine.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

QScreen* dialogScreen() {
    if (QWidget* main = Application->MainForm())
        return main->screen();
    return QGuiApplication::primaryScreen();
}

void centreOnScreen(QDialog& dialog) {
    dialog.adjustSize();
    const QRect area = dialogScreen()->availableGeometry();
    const QPoint centred = area.center() - dialog.rect().center();
    // A box taller or wider than the screen keeps its top-left corner on it.
    dialog.move(std::max(centred.x(), area.left()), std::max(centred.y(), area.top()));
}

// A message's text, drawn on the lines that WrappedLines gives.
class MessageText : public QLabel {
public:
    MessageText(const QString& text, int wrapWidth, QWidget* parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        lines_ = WrappedLines(text, font(), wrapWidth);
        const QFontMetrics metrics = fontMetrics();
        int width = 0;
        for (const QString& line : std::as_const(lines_))
            width = std::max(width, metrics.horizontalAdvance(trimmedRight(line)));
        setFixedSize(width + 1, metrics.lineSpacing() * int(lines_.size()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const int lineHeight = fontMetrics().lineSpacing();
        for (qsizetype i = 0; i < lines_.size(); ++i)
            painter.drawText(QRect(0, int(i) * lineHeight, width(), lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines_[i]);
    }

private:
    static QString trimmedRight(QString line) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        return line;
    }
    QStringList lines_;
};

// A dialog whose Esc presses the cancel button (when there is one) and whose close box
// returns mrCancel, as the handlers expect.
class Box : public QDialog {
public:
    explicit Box(const QString& title) : QDialog(Application->MainForm()) {
        setWindowTitle(title);
        setWindowModality(Qt::ApplicationModal);
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
    }

    QPushButton* addButton(const QString& caption, int result) {
        auto* button = new QPushButton(caption, this);
        // Wider or taller only where the caption needs it in the font in use.
        button->resize(kButtonWidth, kButtonHeight);
        button->setFixedSize(RoomForCaption(button));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
        if (!mnemonic.isEmpty())
            letters_.append({mnemonic[0].key(), button});
        return button;
    }

    void setDefaultButton(QPushButton* button) {
        button->setDefault(true);
        button->setFocus();
    }
    QPushButton* cancelButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            if (cancelButton)
                cancelButton->click();
            return;
        }
        // A button's access letter presses it with or without Alt, in either case (a field
        // that takes letters keeps them), by the key's place whatever the layout: the key
        // that types Y in English types "н" in Russian.
        if (!(event->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier))) {
            const Qt::Key letter = LatinLetterOf(*event);
            for (const auto& [key, button] : std::as_const(letters_))
                if (key == letter)
                    return button->click();
        }
        QDialog::keyPressEvent(event);
    }
    void reject() override { done(mrCancel); }

private:
    QList<std::pair<Qt::Key, QPushButton*>> letters_;
};

// A message box is an alert to a screen reader, as Qt's own are: an alert is read whole on
// opening, where loose text in a dialog is read only from a few words up.
class MessageBox : public Box {
    Q_OBJECT

public:
    using Box::Box;
};

// The icon reads as a word of text beside the message, "Предупреждение": a screen reader
// reads an alert's text, not its pictures.
class KindIcon : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
};

QAccessibleInterface* messageRoles(const QString& className, QObject* object) {
    const auto is = [&className](const QMetaObject& meta) {
        return className == QLatin1StringView(meta.className());
    };
    // Asked about every object a screen reader meets, menu actions among them.
    auto* widget = qobject_cast<QWidget*>(object);
    if (is(MessageBox::staticMetaObject))
        return new QAccessibleWidget(widget, QAccessible::AlertMessage);
    if (is(KindIcon::staticMetaObject))
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    return nullptr;
}

// A message's kind as the box shows it: its icon, its title, and what the icon says for those
// who do not see it.
struct KindLook {
    QStyle::StandardPixmap icon;
    const char16_t* title;
    const char16_t* spoken;
};

KindLook lookOf(TMsgDlgType kind) {
    switch (kind) {
    case mtWarning:
        return {QStyle::SP_MessageBoxWarning, u"Warning", u"Предупреждение"};
    case mtError:
        return {QStyle::SP_MessageBoxCritical, u"Error", u"Ошибка"};
    case mtInformation:
        break;
    }
    return {QStyle::SP_MessageBoxInformation, u"Information", u"Информация"};
}

int showMessage(const QString& title, const QString& text, TMsgDlgType kind,
                std::initializer_list<TMsgDlgBtn> buttons) {
    static const bool roles = (QAccessible::installFactory(messageRoles), true);
    Q_UNUSED(roles);
    MessageBox box(title);
    box.setObjectName(QStringLiteral("MessageDlg"));

    auto* icon = new KindIcon(&box);
    icon->setObjectName(QStringLiteral("Icon"));
    icon->setAccessibleName(QString::fromUtf16(lookOf(kind).spoken));
    const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon->setPixmap(box.style()->standardIcon(lookOf(kind).icon, nullptr, &box).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);

    // The text at its own wrapped extent, no wider than half the screen.
    auto* message = new MessageText(text, dialogScreen()->geometry().width() / 2, &box);
    message->setObjectName(QStringLiteral("Message"));

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(message);

    auto* row = new QHBoxLayout;
    row->addStretch();
    QPushButton* defaultButton = nullptr;
    for (TMsgDlgBtn b : buttons) {
        QPushButton* button = nullptr;
        switch (b) {
        case mbYes:
            button = box.addButton(QStringLiteral("&Yes"), mrYes);
            defaultButton = defaultButton ? defaultButton : button;
            break;
        case mbNo:
            button = box.addButton(QStringLiteral("&No"), mrNo);
            box.cancelButton = button;
            break;
        case mbOK:
            button = box.addButton(QStringLiteral("OK"), mrOk);
            defaultButton = defaultButton ? defaultButton : button;
            if (!box.cancelButton)
                box.cancelButton = button;
            break;
        }
        row->addWidget(button);
    }
    row->addStretch();

    auto* layout = new QVBoxLayout(&box);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(16);
    layout->addLayout(top);
    layout->addLayout(row);

    if (defaultButton)
        box.setDefaultButton(defaultButton);
    centreOnScreen(box);
    WaitForKeysUp();
    return box.exec();
}

} // namespace

QStringList WrappedLines(const QString& text, const QFont& font, int width) {
    QString shown = text;
    shown.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

int MessageDlg(const QString& text, TMsgDlgType kind, std::initializer_list<TMsgDlgBtn> buttons) {
    return showMessage(QString::fromUtf16(lookOf(kind).title), text, kind, buttons);
}

void ShowErrorBox(const QString& caption, const QString& text) {
    showMessage(caption, text, mtError, {mbOK});
}

QString InputBox(const QString& caption, const QString& prompt, const QString& defaultText) {
    Box box(caption);
    box.setObjectName(QStringLiteral("InputBox"));

    auto* label = new QLabel(prompt, &box);
    label->setTextFormat(Qt::PlainText);
    auto* field = new QLineEdit(defaultText, &box);
    field->setMaxLength(255);
    KeepToOneLine(field);
    field->setMinimumWidth(260);
    label->setBuddy(field);

    QPushButton* ok = box.addButton(QStringLiteral("OK"), mrOk);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), mrCancel);
    ok->setDefault(true);
    box.cancelButton = cancel;

    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);

    auto* layout = new QVBoxLayout(&box);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addSpacing(8);
    layout->addLayout(row);

    field->selectAll();
    field->setFocus();
    centreOnScreen(box);
    WaitForKeysUp();
    if (box.exec() != mrOk)
        return defaultText;
    return cp1251::fold(field->text());
}

#include "Dialogs.moc"
