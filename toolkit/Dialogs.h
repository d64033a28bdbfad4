#pragma once
// The modal boxes that the handlers use. Each is modal for the whole application and
// centred on the screen.
#include <QFont>
#include <QString>
#include <QStringList>
#include <initializer_list>

enum TMsgDlgType { mtWarning, mtError, mtInformation };
enum TMsgDlgBtn { mbYes, mbNo, mbOK };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// A message with the kind's icon and English title. Buttons stand in the order given; Yes or
// OK is the default (Enter on anything but another button), No (or a lone OK) the cancel
// button (Esc); Y and N press Yes and No, with or without Alt, by the key's place whatever the
// layout. The close box returns mrCancel. The text wraps at half the screen's width.
int MessageDlg(const QString& text, TMsgDlgType kind, std::initializer_list<TMsgDlgBtn> buttons);

// The lines a message's text is drawn on at that width: broken between words, and inside a
// word that is too long for a line of its own. Joined, they give the text back.
QStringList WrappedLines(const QString& text, const QFont& font, int width);

// A prompt with one entry field of at most 255 characters. Returns the field on OK, the
// default on Cancel, Esc or the close box. The answer is an 8-bit string: characters that
// have no Windows-1251 form come back as '?'.
QString InputBox(const QString& caption, const QString& prompt, const QString& defaultText);

// The toolkit's error box: stop icon, one OK, the given caption.
void ShowErrorBox(const QString& caption, const QString& text);
