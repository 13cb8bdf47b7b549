#pragma once

#include "platform/windows/Forms.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Leaves a message for a nickname with the channel agents of a server set.
class frmDengon : public windows::Form {
    Q_OBJECT
public:
    frmDengon();

    void cmdSend_Click();
    void cmdClearHistory_Click();
    void cmdCancel_Click();

protected:
    void Form_Load() override;
    void Form_Unload() override;

private:
    QLabel* Label1;
    QComboBox* cmbSettingNM;
    QLabel* Label2;
    QComboBox* cmbTo;
    QLabel* Label3;
    QLineEdit* txtContents;
    QPushButton* cmdClearHistory;
    QPushButton* cmdSend;
    QPushButton* cmdCancel;
};
