/*
 * Holds the single settings record, starting from its members' defaults.
 */
#include "services/settings.h"

SettingsRecord Settings;
