#include "MsgBox.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <cstdio>

namespace windows {

namespace {

MsgBoxHandler& handler() {
    static MsgBoxHandler h;
    return h;
}

QString& title() {
    static QString t;
    return t;
}

int firstButton(int buttons) {
    switch (buttons & 7) {
    case vbYesNo:
    case vbYesNoCancel:
        return vbYes;
    default:
        return vbOK;
    }
}

} // namespace

void setMsgBoxHandler(MsgBoxHandler h) {
    handler() = std::move(h);
}

void setApplicationTitle(const QString& t) {
    title() = t;
}

QString applicationTitle() {
    if (!title().isEmpty()) {
        return title();
    }
    return QCoreApplication::applicationName();
}

int MsgBox(const QString& Prompt, int Buttons, const QString& Title) {
    const QString caption = Title.isEmpty() ? applicationTitle() : Title;
    if (handler()) {
        return handler()(Prompt, Buttons, caption);
    }
    QString text = Prompt;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QString platform = QGuiApplication::platformName();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || platform == u"offscreen" ||
        platform == u"minimal") {
        // Nobody could see or answer the box.
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                     text.toLocal8Bit().constData());
        return firstButton(Buttons);
    }
    QMessageBox box;
    SetUpMsgBox(box, text, Buttons, caption);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return vbYes;
    case QMessageBox::No:
        return vbNo;
    case QMessageBox::Cancel:
        return vbCancel;
    default:
        return (Buttons & 7) == vbYesNo ? vbNo : vbOK;
    }
}

void SetUpMsgBox(QMessageBox& box, const QString& text, int Buttons, const QString& caption) {
    box.setWindowTitle(caption);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    switch (Buttons & 0x70) {
    case vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (Buttons & 7) {
    case vbOKCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case vbYesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case vbYesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
}

bool InstallJapaneseQtTranslation() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return false;
    }
    auto* translator = new QTranslator(app);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace windows
