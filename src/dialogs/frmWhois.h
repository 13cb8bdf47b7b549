#pragma once

#include "platform/windows/Forms.h"

class QComboBox;
class QLabel;
class QPushButton;

// Asks on which channels a nickname is now. The answer comes back later through
// WhoisResults, which shows it in the result window.
class frmWhois : public windows::Form {
    Q_OBJECT
public:
    frmWhois();

    // A lookup has completed: fills the result window for the server set shown
    // here and shows it.
    Q_INVOKABLE void WhoisResults(const QString& Nick, const QString& Channels,
                                  bool IsAlive = false, bool WasAlive = false);

    void cmdOK_Click();
    void cmdClearHistory_Click();
    void cmdClose_Click();

protected:
    void Form_Load() override;
    void Form_Unload() override;

private:
    QLabel* Label2;
    QComboBox* cmbServer;
    QLabel* Label1;
    QComboBox* cmbNick;
    QPushButton* cmdOK;
    QPushButton* cmdClearHistory;
    QPushButton* cmdClose;
};
