#include "app/ProgramThreads.h"

#include "service/AiChatClient.h"
#include "service/TaskManager.h"

void PrepareProgramThreads() {
    TaskManager::InstallHooks();
}

void StopProgramThreads() {
    // A generation still talking with the model is cut off, not waited out.
    AiChatClient::GetInstance().JoinWorkers();
    TaskManager::GetInstance().Shutdown();
}
