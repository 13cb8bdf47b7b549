#include "frmDbgConsole.h"

#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "startup/Global.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

frmDbgConsole::frmDbgConsole() {
    setWindowTitle(QStringLiteral("Debug Console"));

    cmdDNGCheck = makeButton(this, "cmdDNGCheck", QStringLiteral("伝言チェック"));
    cmdDNG = makeButton(this, "cmdDNG", QStringLiteral("伝言"));
    cmdRudi = makeButton(this, "cmdRudi", QStringLiteral("エルモの実"));
    txtManuHappy = new QLineEdit(this);
    txtManuHappy->setObjectName(QStringLiteral("txtManuHappy"));
    cmdSetHappy = makeButton(this, "cmdSetHappy", QStringLiteral("幸福度設定"));
    cmdSetWordC = makeButton(this, "cmdSetWordC", QStringLiteral("発言数設定"));
    txtManuWordC = new QLineEdit(this);
    txtManuWordC->setObjectName(QStringLiteral("txtManuWordC"));
    Label2 = makeLabel(this, "Label2", QStringLiteral("発言数:"));
    lblWordCount = makeLabel(this, "lblWordCount", QString());
    Label1 = makeLabel(this, "Label1", QStringLiteral("幸福度手動設定"));
    Label3 = makeLabel(this, "Label3", QStringLiteral("発言数手動設定"));
    HappyMeter = makeLabel(this, "HappyMeter", QString());
    HappyLebelTopic = makeLabel(this, "HappyLebelTopic", QStringLiteral("幸福度:"));

    // Enter in a text box presses the button beside it.
    connect(txtManuHappy, &QLineEdit::returnPressed, cmdSetHappy, &QPushButton::click);
    connect(txtManuWordC, &QLineEdit::returnPressed, cmdSetWordC, &QPushButton::click);

    auto* values = new QGridLayout;
    values->addWidget(HappyLebelTopic, 0, 0);
    values->addWidget(HappyMeter, 0, 1);
    values->addWidget(Label2, 1, 0);
    values->addWidget(lblWordCount, 1, 1);
    values->setColumnStretch(1, 1);

    auto* manual = new QGridLayout;
    manual->addWidget(Label1, 0, 0);
    manual->addWidget(txtManuHappy, 0, 1);
    manual->addWidget(cmdSetHappy, 0, 2);
    manual->addWidget(Label3, 1, 0);
    manual->addWidget(txtManuWordC, 1, 1);
    manual->addWidget(cmdSetWordC, 1, 2);
    manual->setColumnStretch(1, 1);

    auto* actions = new QHBoxLayout;
    actions->addWidget(cmdDNGCheck);
    actions->addWidget(cmdDNG);
    actions->addWidget(cmdRudi);
    actions->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(values);
    layout->addLayout(manual);
    layout->addLayout(actions);

    setTabOrder(txtManuHappy, cmdSetHappy);
    setTabOrder(cmdSetHappy, txtManuWordC);
    setTabOrder(txtManuWordC, cmdSetWordC);
    setTabOrder(cmdSetWordC, cmdDNGCheck);
    setTabOrder(cmdDNGCheck, cmdDNG);
    setTabOrder(cmdDNG, cmdRudi);
    txtManuHappy->setFocus();
    txtManuHappy->setMinimumWidth(100);
    // Polish now, so that the size (and the place computed from it) is final before showing.
    ensurePolished();
    resize(sizeHint());

    connect(cmdDNGCheck, &QPushButton::clicked, this, &frmDbgConsole::cmdDNGCheck_Click);
    connect(cmdDNG, &QPushButton::clicked, this, &frmDbgConsole::cmdDNG_Click);
    connect(cmdRudi, &QPushButton::clicked, this, &frmDbgConsole::cmdRudi_Click);
    connect(cmdSetHappy, &QPushButton::clicked, this, &frmDbgConsole::cmdSetHappy_Click);
    connect(cmdSetWordC, &QPushButton::clicked, this, &frmDbgConsole::cmdSetWordC_Click);
}

std::optional<qint32> frmDbgConsole::ReadNumber(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    // Full-width digits and signs, as an input method types them, read as their
    // plain forms.
    const QString plain = text.normalized(QString::NormalizationForm_KC);
    if (!number.match(plain).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(plain.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    // Halves go to the even neighbour (the default rounding mode).
    const double whole = std::nearbyint(value);
    if (whole < double(std::numeric_limits<qint32>::min()) ||
        whole > double(std::numeric_limits<qint32>::max())) {
        return std::nullopt;
    }
    return qint32(whole);
}

void frmDbgConsole::Form_Load() {
    txtManuHappy->clear();
    txtManuWordC->clear();
    HappyMeter->setText(QString::number(CharObj ? CharObj->GetHappyLevel() : 0));
    lblWordCount->setText(QString::number(CharObj ? CharObj->GetMessageCount() : 0));
}

void frmDbgConsole::cmdDNGCheck_Click() {
    if (BridgeObj) {
        BridgeObj->CheckDengon();
    }
}

void frmDbgConsole::cmdDNG_Click() {
    windows::Forms().open(QStringLiteral("frmDengon"));
}

void frmDbgConsole::cmdRudi_Click() {
    if (CharObj) {
        CharObj->ShowFeed();
    }
}

void frmDbgConsole::cmdSetHappy_Click() {
    if (const auto value = ReadNumber(txtManuHappy->text()); value && CharObj) {
        CharObj->SetHappyLevel(*value);
    }
    txtManuHappy->clear();
}

void frmDbgConsole::cmdSetWordC_Click() {
    if (const auto value = ReadNumber(txtManuWordC->text()); value && CharObj) {
        CharObj->SetWordCount(*value);
    }
    txtManuWordC->clear();
}
