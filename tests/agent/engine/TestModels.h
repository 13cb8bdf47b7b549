#pragma once

#include "agent/CharacterModel.h"

#include <QImage>
#include <QRect>

namespace enginetest {

// Colours of the test palette: index 0 is see-through, 1..kColours are
// distinct solid colours.
constexpr int kColours = 24;
QRgb colour(int index);
// The palette index of a pixel of a rendered frame; 0 for see-through.
int colourAt(const QImage& image, int x, int y);

// A character of the given size with the test palette and no animations.
agent::model::Character emptyCharacter(int width = 16, int height = 16);
// Adds an image of the character's size, transparent except `area` filled
// with the colour; returns its index.
quint32 addImage(agent::model::Character& c, int colourIndex, QRect area = QRect());
// Adds a small image of its own size filled with the colour.
quint32 addSmallImage(agent::model::Character& c, int colourIndex, int w, int h);
agent::model::Frame frame(quint32 image, quint16 duration);
agent::model::Animation& addAnimation(agent::model::Character& c, const QString& name,
                                      QList<agent::model::Frame> frames,
                                      agent::model::Transition t = agent::model::Transition::None);
void addState(agent::model::Character& c, const QString& name, const QStringList& animations);

// The standard test character, 16 x 16, whose frames are solid squares, one
// colour per frame (so a rendered frame tells which frame it is):
//   RestPose  colour 1
//   Show      2, 3          (state Showing)
//   Hide      4             (state Hiding)
//   Wave      5, 6, 7       100 ms each
//   Branchy   frame 0 (8) branches to 2 at 30 %, to 3 at 50 %; frames 1 (9), 2 (10), 3 (11)
//   Loop      12, 13, 14: 0 -> 1 -> back to 0 for ever; exit frames 0 -> 2, 1 -> 2
//   Speak     15 with mouth overlays: shape n is a 4 x 2 block of colour 20 + n % 4
//             at (6, 10) (state Speaking)
//   Walk      17, looping (states MovingLeft, MovingRight, MovingUp, MovingDown)
//   Doze      18, 19: loops; exit 0 -> 1 (state IdlingLevel1)
agent::model::Character testCharacter();

// A character made the way character files commonly are, 16 x 16, solid
// colours as above; state names in capitals:
//   RestPose  1                        (state IDLINGLEVEL1 is empty)
//   Show      2                        (SHOWING)   Hide 4 (HIDING)
//   Greet     0 (5), 1 (6, with mouths, branch 100 % to 4), 2 (7), 3 (8),
//             4 no images, duration 0, exit to 2; transition by exit branches
//   Sad       9, return animation SadReturn (10)
//   Nod       11, 12, then a frame without images or duration
//   Speak     15 with mouths (SPEAKING)
//   Walk      17, looping (MOVINGLEFT, MOVINGRIGHT, MOVINGUP, MOVINGDOWN)
agent::model::Character conventionalCharacter();

} // namespace enginetest
