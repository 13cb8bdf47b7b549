#include "Forms.h"

#include "Metrics.h"

#include <QCloseEvent>
#include <QEvent>
#include <QtMath>

namespace windows {

Form::Form(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

Form::~Form() = default;

void Form::Unload() {
    FormRegistry::instance().unload(objectName());
}

void Form::publishCaption() {
    if (unloading_ || windowTitle().isEmpty()) {
        marker_.reset();
        return;
    }
    if (!marker_ || marker_->caption() != windowTitle()) {
        marker_ = std::make_unique<CaptionMarker>(windowTitle());
    }
}

bool Form::event(QEvent* e) {
    if (e->type() == QEvent::WindowTitleChange) {
        publishCaption();
    }
    return QDialog::event(e);
}

void Form::closeEvent(QCloseEvent* e) {
    if (unloading_ || hidesOnClose()) {
        e->accept(); // hides the window; it stays loaded
        return;
    }
    e->ignore();
    Unload();
}

void Form::reject() {
    // Escape: behave as the window's close control.
    close();
}

void Form::MoveTwips(double left, double top) {
    move(qRound(TwipsToPixelsX(left)), qRound(TwipsToPixelsY(top)));
}

void Form::ResizeTwips(double width, double height) {
    resize(qRound(TwipsToPixelsX(width)), qRound(TwipsToPixelsY(height)));
}

double Form::LeftTwips() const {
    return PixelsToTwipsX(frameGeometry().left());
}
double Form::TopTwips() const {
    return PixelsToTwipsY(frameGeometry().top());
}
double Form::WidthTwips() const {
    return PixelsToTwipsX(frameGeometry().width());
}
double Form::HeightTwips() const {
    return PixelsToTwipsY(frameGeometry().height());
}

void Form::PlaceTwips(QWidget* control, double left, double top, double width, double height) {
    control->setGeometry(qRound(TwipsToPixelsX(left)), qRound(TwipsToPixelsY(top)),
                         qRound(TwipsToPixelsX(width)), qRound(TwipsToPixelsY(height)));
}

void Form::CenterOnScreen() {
    const QRect screen = ScreenRect();
    const QSize frame = frameGeometry().size();
    move(screen.left() + (screen.width() - frame.width()) / 2,
         screen.top() + (screen.height() - frame.height()) / 2);
}

FormRegistry& FormRegistry::instance() {
    static FormRegistry registry;
    return registry;
}

void FormRegistry::registerForm(const QString& name, Factory factory) {
    factories_.insert(name, std::move(factory));
}

bool FormRegistry::isRegistered(const QString& name) const {
    return factories_.contains(name);
}

Form* FormRegistry::find(const QString& name) const {
    const auto it = loaded_.constFind(name);
    if (it == loaded_.cend() || it->isNull() || (*it)->unloading_) {
        return nullptr;
    }
    return it->data();
}

Form* FormRegistry::load(const QString& name) {
    if (Form* f = find(name)) {
        return f;
    }
    const auto factory = factories_.constFind(name);
    if (factory == factories_.cend()) {
        return nullptr;
    }
    Form* form = (*factory)();
    form->setObjectName(name);
    loaded_.insert(name, form);
    form->publishCaption();
    form->Form_Load();
    // Form_Load may have unloaded the form again.
    return find(name);
}

Form* FormRegistry::open(const QString& name) {
    Form* form = load(name);
    if (form) {
        form->show();
        form->raise();
        form->activateWindow();
    }
    return form;
}

void FormRegistry::showModal(const QString& name) {
    if (Form* form = load(name)) {
        form->exec();
    }
}

void FormRegistry::unload(const QString& name) {
    Form* form = find(name);
    if (!form) {
        return;
    }
    form->unloading_ = true;
    form->Form_Unload();
    form->marker_.reset();
    loaded_.remove(name);
    // Hiding also ends a modal exec() of the form.
    form->hide();
    form->deleteLater();
}

void FormRegistry::unloadAll() {
    const QStringList names = loaded_.keys();
    for (const QString& name : names) {
        unload(name);
    }
}

} // namespace windows
