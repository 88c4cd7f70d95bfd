#pragma once

// The background threads of the program as the start and its end see them.

// Before the settings are read: the task manager's hooks (its HTTP task thread starts with the
// settings, the reply sender's image requests reach its image-download thread).
void PrepareProgramThreads();
// At the end, however the program ends: every thread of the task manager stopped and joined.
void StopProgramThreads();
