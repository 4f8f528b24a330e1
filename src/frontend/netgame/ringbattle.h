// A network battle's link: the ring's broadcasts for the battle's inputs, and the stations
// that fell silent, given up by all the others at one frame and shown leaving.
#pragma once

// Plugs the ring into the battle (BattleLink) for a battle of `players` stations.
void PlugRingIntoBattle(int players);
// After the battle: the link is taken out again.
void UnplugRing();
