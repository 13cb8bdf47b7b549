#pragma once

// What one frame of our own characters shows, as read from the animation
// descriptions, and the painters that draw it.
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>

namespace chargen {

struct Pose {
    double dx = 0, dy = 0; // offset of the whole figure, pixels
    double squash = 1.0;   // body height factor (below 1: squashed, wider)
    double scale = 1.0;    // size of the whole figure around its feet
    double lean = 0;       // degrees, positive leans right
    QString eyes = QStringLiteral("open");
    QString mouth = QStringLiteral("smile");
    double armL = 15, armR = 15; // degrees from hanging down, outwards positive
    QString feet = QStringLiteral("stand");
    QString sprout = QStringLiteral("up");
    QString face = QStringLiteral("front");
    bool blush = false;
    QString hold;     // item in the right hand
    QStringList fx;   // effects drawn on their own layer
    double phase = 0; // 0..1, moves the effects along
    bool body = true; // false: only the effects are drawn

    // Sets one key=value; false for an unknown key or a bad value.
    bool set(const QString& key, const QString& value);
};

// Draws the character body (bottom layer) and its effects (top layer) on a
// canvas of the character's size. mouthBox receives the rectangle that the
// mouth occupies, for the speaking overlays.
void DrawTambleBody(QPainter& p, const Pose& pose, QRect* mouthBox);
void DrawTambleFx(QPainter& p, const Pose& pose);
void DrawRudiBody(QPainter& p, const Pose& pose, QRect* mouthBox);
void DrawRudiFx(QPainter& p, const Pose& pose);

} // namespace chargen
