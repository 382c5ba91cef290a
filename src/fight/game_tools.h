#pragma once
// The match's drawing tools, placed in window pixels (bars, tokens) or through the camera
// (the stage).

#include "fight/player.h"

void drawHealthBars(Player::Others players);
void drawHealthBars(Player* players, int count);
void drawRoundTokens(int wins0, int wins1, int roundsToWin);
void drawStage(int index);
