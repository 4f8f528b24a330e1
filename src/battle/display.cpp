// Battle drawing: placeholders until the display is written.
#include "battle/display.h"

bool BattleDrawing = true;

// Empty bodies let callers link and run without a display; these calls change no state, so here
// their order does not matter.
void ClearBattleView() {}
void DrawStars() {}
void DrawHomeworlds() {}
void DrawShip(int) {}
void DrawTargetMarker(int) {}
void DrawProjectile(int, int) {}
void UpdateBlinkColours() {}
void DrawParticles() {}
void DrawStatusPanel() {}
void DrawMessages() {}
void ShowBattleFrame() {}
void SpawnExplosion(std::int32_t, std::int32_t, int) {}
void ScatterStars() {}
