#include "frmTimer.h"

#include "Global.h"
#include "character/LM2Char.h"

frmTimer::frmTimer(QWidget* parent)
    : windows::Form(parent), happyDecTimer_(new QTimer(this)), moveTimer_(new QTimer(this)) {
    happyDecTimer_->setObjectName(QStringLiteral("HappyDecTimer"));
    moveTimer_->setObjectName(QStringLiteral("MoveTimer"));
    moveTimer_->setSingleShot(true);
    connect(happyDecTimer_, &QTimer::timeout, this, &frmTimer::HappyDecTimer_Timer);
    connect(moveTimer_, &QTimer::timeout, this, &frmTimer::MoveTimer_Timer);
    setWindowTitle(QStringLiteral("LM2TimerForm"));
}

frmTimer::~frmTimer() = default;

void frmTimer::Form_Load() {
    happyDecTimer_->stop();
    happyDecTimer_->setInterval(HappyDecPeriodMs);
    happyDecTimer_->start();
}

void frmTimer::Form_Unload() {
    happyDecTimer_->stop();
    moveTimer_->stop();
}

void frmTimer::MoveTimerSet(qint32 /*Top*/, qint32 /*Left*/) {
    moveTimer_->stop();
    moveTimer_->setInterval(MoveDelayMs);
    moveTimer_->start();
}

void frmTimer::HappyDecTimer_Timer() {
    if (CharObj) {
        CharObj->OneMinPass();
    }
}

void frmTimer::MoveTimer_Timer() {
    if (CharObj) {
        CharObj->MoveToHomePos();
    }
    moveTimer_->stop();
}
