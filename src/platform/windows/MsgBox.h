#pragma once

#include <QString>

#include <functional>

class QMessageBox;

namespace windows {

// Buttons and icons of a message box, combined by adding them.
enum VbMsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
};

enum VbMsgBoxResult : int { vbOK = 1, vbCancel = 2, vbYes = 6, vbNo = 7 };

// Shows a modal message box and returns the button pressed. CR LF in the prompt
// breaks the line. An empty title gives the application's title. Where no display
// is available the title and text go to standard error and the first button is
// the answer, so that no failure is silent.
int MsgBox(const QString& Prompt, int Buttons = vbOKOnly, const QString& Title = QString());

// Gives a message box MsgBox's title, text, icon and buttons (CR LF already
// made LF).
void SetUpMsgBox(QMessageBox& box, const QString& text, int Buttons, const QString& caption);

// Loads Qt's own Japanese texts (standard buttons, context menus: "はい",
// "いいえ", "キャンセル") into the running application, whatever the user's
// locale: the programs speak Japanese throughout. False when Qt's translation
// is not installed (Debian: qt6-translations-l10n); Qt's English stays then.
bool InstallJapaneseQtTranslation();

// Replaces the message box (tests answer it); an empty handler restores the real one.
using MsgBoxHandler = std::function<int(const QString& Prompt, int Buttons, const QString& Title)>;
void setMsgBoxHandler(MsgBoxHandler handler);

// The application's title, used for message boxes without a title.
void setApplicationTitle(const QString& title);
QString applicationTitle();

} // namespace windows
