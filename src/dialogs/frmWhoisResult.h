#pragma once

#include "platform/windows/Forms.h"

class QLabel;
class QListWidget;
class QPushButton;

// Shows where a looked-up nickname is; from the list the user joins a channel
// or opens a one-to-one talk. Closing hides it: it stays loaded until the
// lookup dialog unloads it.
class frmWhoisResult : public windows::Form {
    Q_OBJECT
public:
    frmWhoisResult();

    // Fills the window with one lookup's answer; does not show it.
    Q_INVOKABLE void ResultsForm(const QString& ServerSet, const QString& Nick,
                                 const QString& Channels, bool IsAlive = false,
                                 bool WasAlive = false);

    void lstWhoisChannel_Click();
    void cmdJoin_Click();
    void cmdClose_Click();

protected:
    bool hidesOnClose() const override { return true; }

private:
    QLabel* lblWhoisNick;
    QListWidget* lstWhoisChannel;
    QPushButton* cmdJoin;
    QPushButton* cmdClose;

    QString ServerSet_;
};
