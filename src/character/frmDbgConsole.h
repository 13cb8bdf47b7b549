#pragma once

#include "platform/windows/Forms.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The debug console: shows the happiness level and the message count and sets
// them by hand.
class frmDbgConsole : public windows::Form {
    Q_OBJECT
public:
    frmDbgConsole();

    // The whole number that a text box holds: decimal, with an optional sign,
    // fraction and exponent, spaces around it allowed, full-width forms read as
    // plain ones; a fraction is taken to the nearest integer, halves to the even
    // one. Nothing for any other text and for numbers outside the signed 32-bit
    // range.
    static std::optional<qint32> ReadNumber(const QString& text);

    void cmdDNGCheck_Click();
    void cmdDNG_Click();
    void cmdRudi_Click();
    void cmdSetHappy_Click();
    void cmdSetWordC_Click();

protected:
    void Form_Load() override;

private:
    QPushButton* cmdDNGCheck;
    QPushButton* cmdDNG;
    QPushButton* cmdRudi;
    QLineEdit* txtManuHappy;
    QPushButton* cmdSetHappy;
    QPushButton* cmdSetWordC;
    QLineEdit* txtManuWordC;
    QLabel* Label2;
    QLabel* lblWordCount;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* HappyMeter;
    QLabel* HappyLebelTopic;
};
