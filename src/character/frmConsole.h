#pragma once

#include "platform/windows/Forms.h"

class QLabel;
class QPushButton;

// The control panel: the character's commands as buttons, its name and the
// message count.
class frmConsole : public windows::Form {
    Q_OBJECT
public:
    frmConsole();

    // Turns the two message buttons on (a channel agent has announced itself).
    Q_INVOKABLE void EnableDengon();

    void cmdDNG_Click();
    void cmdRudi_Click();
    void cmdDNGCheck_Click();
    void cmdClose_Click();
    void cmdConnect_Click();
    void PrefsButton_Click();
    void cmdWhois_Click();
    void cmdQuit_Click();

protected:
    void Form_Load() override;

private:
    QPushButton* cmdDNG;
    QPushButton* cmdRudi;
    QPushButton* cmdDNGCheck;
    QPushButton* cmdClose;
    QPushButton* cmdConnect;
    QPushButton* PrefsButton;
    QPushButton* cmdWhois;
    QPushButton* cmdQuit;
    QLabel* lblCharName;
    QLabel* lblWordCount;
    QLabel* Label2;
};
