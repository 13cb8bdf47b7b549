#include "StubForms.h"

namespace coretest {

StubForm::StubForm() : lblWordCount(new QLabel(this)), HappyMeter(new QLabel(this)) {
    lblWordCount->setObjectName(QStringLiteral("lblWordCount"));
    HappyMeter->setObjectName(QStringLiteral("HappyMeter"));
}

QStringList& StubForm::log() {
    static QStringList l;
    return l;
}

std::function<void(StubForm*)>& StubForm::onLoad() {
    static std::function<void(StubForm*)> f;
    return f;
}

std::function<void(StubForm*)>& StubForm::onUnload() {
    static std::function<void(StubForm*)> f;
    return f;
}

void StubForm::EnableDengon() {
    log() << QStringLiteral("EnableDengon:") + objectName();
}

void StubForm::WhoisResults(const QString& Nick, const QString& Channels, bool IsAlive,
                            bool WasAlive) {
    log() << QStringLiteral("WhoisResults:%1|%2|%3|%4")
                 .arg(Nick, Channels)
                 .arg(int(IsAlive))
                 .arg(int(WasAlive));
}

void StubForm::Form_Load() {
    log() << QStringLiteral("load:") + objectName();
    if (onLoad()) {
        onLoad()(this);
    }
}

void StubForm::Form_Unload() {
    log() << QStringLiteral("unload:") + objectName();
    if (onUnload()) {
        onUnload()(this);
    }
}

void RegisterStubForms(const QStringList& names) {
    for (const QString& name : names) {
        windows::Forms().registerForm(name, [] { return new StubForm; });
    }
}

} // namespace coretest
