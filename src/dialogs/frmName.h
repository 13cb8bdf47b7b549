#pragma once

#include "platform/windows/Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the character's name on the first start (shown modal). A name left
// empty and confirmed is stored as "LM2NULLNAME".
class frmName : public windows::Form {
    Q_OBJECT
public:
    frmName();

    void cmdOK_Click();

protected:
    void Form_Load() override;

private:
    QLabel* Label1;
    QLineEdit* txtCharName;
    QPushButton* cmdOK;

    QString CharName_;
};
