#pragma once

#include "platform/windows/Forms.h"

class QListWidget;
class QPushButton;

// Lists the server sets that are not connected; the user connects one or more.
class frmConnect : public windows::Form {
    Q_OBJECT
public:
    frmConnect();

    void cmdConnect_Click();
    void lstServer_DblClick();
    void cmdClose_Click();

protected:
    void Form_Load() override;

private:
    void RefreshServerList();

    QListWidget* lstServer;
    QPushButton* cmdConnect;
    QPushButton* cmdClose;
};
