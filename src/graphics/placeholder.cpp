#include "graphics/images.h"
