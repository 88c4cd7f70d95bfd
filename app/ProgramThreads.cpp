#include "app/ProgramThreads.h"

#include "service/TaskManager.h"

void PrepareProgramThreads() {
    TaskManager::InstallHooks();
}

void StopProgramThreads() {
    TaskManager::GetInstance().Shutdown();
}
