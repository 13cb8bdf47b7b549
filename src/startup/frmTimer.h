#pragma once

#include "platform/windows/Forms.h"

#include <QTimer>

// The hidden window that carries the program's two timers. Its caption
// "LM2TimerForm" marks a running Vantor for other processes (a second Vantor,
// Kelvane) while it is loaded. It is loaded (never shown) at the end of start-up
// and unloaded last by EndProgram.
class frmTimer : public windows::Form {
    Q_OBJECT
public:
    explicit frmTimer(QWidget* parent = nullptr);
    ~frmTimer() override;

    static constexpr int HappyDecPeriodMs = 60000;
    static constexpr int MoveDelayMs = 1000;

    // The host's window was moved, resized or activated: (re)starts the one-shot
    // follow delay. The two values are not used; the character asks the bridge
    // for the window's place when the delay ends.
    Q_INVOKABLE void MoveTimerSet(qint32 Top, qint32 Left);

    // Tick handlers (public so that tests need not wait real minutes).
    void HappyDecTimer_Timer();
    void MoveTimer_Timer();

    // The timers themselves: repeating mood tick, one-shot follow delay.
    QTimer* HappyDecTimer() const { return happyDecTimer_; }
    QTimer* MoveTimer() const { return moveTimer_; }

protected:
    void Form_Load() override;
    void Form_Unload() override;

private:
    QTimer* happyDecTimer_;
    QTimer* moveTimer_;
};
