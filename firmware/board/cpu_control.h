// Switches of the calling core, each one bit of its system or auxiliary control register.
#pragma once

void cpuCacheEnable();
void cpuICacheEnable();
void cpuBranchPredictionEnable();
void cpuL1PrefetchEnable();
void cpuL2PrefetchHintEnable();
void cpuWriteFullLineOfZerosEnable();
