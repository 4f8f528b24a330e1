// Drawing a battle on the hidden page. The battle loop calls these at their places in the
// frame; none of them changes anything a battle's outcome depends on.
#pragma once

#include <cstdint>

// False in runs that only simulate (benchmarks, lockstep checks): the loop then skips every
// drawing call, the page flip and the retrace waits.
extern bool BattleDrawing;

// Drawn frames move the scenery (the stars' parallax, the sparks' flight); undrawn frames
// move it too while this is set: the frames of a drawn battle that are simulated again
// (rollback.h), so that the present's scenery comes out as it would have been drawn.
extern bool BattleSceneryMoves;

// While one is held, frames run undrawn: the frames of a drawn battle that are simulated again
// or caught up, whose scenery then moves as the drawn frames' would. Both flags come back as
// they were.
class UndrawnFrames {
  public:
    UndrawnFrames() : Drawing(BattleDrawing), Scenery(BattleSceneryMoves) {
        BattleDrawing = false;
        BattleSceneryMoves = Drawing || Scenery;
    }
    ~UndrawnFrames() {
        BattleDrawing = Drawing;
        BattleSceneryMoves = Scenery;
    }
    UndrawnFrames(const UndrawnFrames&) = delete;
    UndrawnFrames& operator=(const UndrawnFrames&) = delete;

  private:
    bool Drawing;
    bool Scenery;
};

void ClearBattleView(); // frame step 2
// Frame step 8: the stars moved against the camera's move (the nearer, the more), then drawn.
void MoveStars();
void DrawStars();
void DrawHomeworlds();  // frame step 9, after the collisions
// Frame step 10, per ship: the image for its heading scaled into the scratch area, its special
// effects drawn over it, and read back (CaptureShipImage); then, after a warp jump has drawn
// its streak, the image itself where the ship was when the step began (DrawShip).
void CaptureShipImage(int slot);
void DrawShip(int slot);
void DrawTargetMarker(int slot);      // frame step 10, after the dying sequence
void DrawProjectile(int slot, int p); // frame step 11, for a live projectile
void UpdateBlinkColours();            // frame step 12
// Frame step 13: every spark a frame older (those burnt out or off the view go out), then the
// sparks drawn. The sparks are pictures only: the snapshots do not keep them.
void AgeParticles();
void DrawParticles();
void DrawStatusPanel();               // frame step 14, after regeneration
void DrawMessages();                  // frame step 15 (the loop has counted MessageTimer down)
void ShowBattleFrame();               // frame steps 16 and 17: flip, then the speed's waits

// The warp streak: after each one-unit step of a warp jump, the image DrawShip captured for
// the slot is drawn again at the slot's new place (masked, clipped).
void DrawWarpStreakImage(int slot);

// Starts 16 sparks at a world point; size 0..3.
void SpawnExplosion(std::int32_t x, std::int32_t y, int size);

// Scatters the 40 stars anew (every change of zoom).
void ScatterStars();

// Sparks live this many frames, by explosion size 0..3.
std::int16_t ParticleLifetime(int size);

// Screen position of a world point at the current camera and zoom (32-bit, truncating).
std::int32_t ScreenX(double x);
std::int32_t ScreenY(double y);

// The top-left corner of a ship's image on the screen.
std::int32_t ShipCornerX(int slot);
std::int32_t ShipCornerY(int slot);

// Sprite number of a projectile of the slot at the current zoom.
int ProjectileSprite(int slot);

// The camera point of frame set-up: the midpoint of the local ship and its target, or the
// local ship itself when it has no target.
void CentreCamera();

// Video offset of the scratch area ships are composed in.
constexpr std::uint16_t ShipScratchOffset = 58000;
