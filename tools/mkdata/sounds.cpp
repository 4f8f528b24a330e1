// Placeholder until the sounds are made.
#include "mkdata.h"

bool MakeSounds(const MkdataPaths&) { return true; }
