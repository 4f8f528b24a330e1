// The camera step: the zoom follows the distance between the local ship and its target, the
// view centres on their midpoint, and the ship-to-ship distances of the frame are measured.
// It decides things (the distances every range test reads; in keyboard games it turns ships
// about), so it runs whether or not the frame is drawn.
#pragma once

// Frame step 7 (and once before the first frame). With no target the view centres on the
// local ship itself.
void CameraStep();

// Step 6 of the camera alone: SquaredDistance for every pair of ship slots.
void MeasureShipDistances();
