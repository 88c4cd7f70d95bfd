/*
 * One static service set: tasks go to the task manager singleton, and the settings opener starts
 * empty.
 */
#include "kbwindow/ManagerServices.h"

#include "service/TaskManager.h"

ManagerServices& GetManagerServices() {
    static ManagerServices services{
        [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); },
        {},
    };
    return services;
}
